#pragma once

#include <QPixmap>

// The main window's decorative picture, 355 x 60 with a transparent background: a chip taking in
// a firmware image. Drawn here rather than shipped as a file.
QPixmap DecorPicture();
