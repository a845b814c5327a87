/*
 * Builds six windows in Russian and then in English and measures their texts against the controls,
 * without showing a window. CheckTexts() does the measuring and returns the texts it met, which
 * the test searches for Cyrillic letters in the English pass. The language is set before the
 * windows are constructed, and by the order of the locals it is restored only after they are
 * destroyed.
 */
#include "app/qt/main_form.h"
#include "app/qt/progress_form.h"
#include "app/qt/dialogs/baud_rate_dialog.h"
#include "app/qt/dialogs/password_dialog.h"
#include "app/qt/dialogs/port_number_dialog.h"
#include "app/qt/dialogs/port_type_dialog.h"
#include "common/language.h"
#include "tests/support/temp_folder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// Every designed window in each language: the fixed sizes stay, so every text must fit its
// control, and the English windows hold no Russian word.
namespace {

class ScopedLanguage {
public:
    // saved_ is initialized before the body runs, so it holds the language from before the switch.
    explicit ScopedLanguage(Language language) : saved_(CurrentLanguage()) { UseLanguage(language); }
    ~ScopedLanguage() { UseLanguage(saved_); }
    // A copy would restore the language a second time, at the end of its own life.
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    Language saved_;
};

// Covers the Unicode block from 0x0400 to 0x04FF, both ends included; one such letter is enough.
bool HasCyrillic(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

// The window's own controls only: the main window's file dialog is a child of it too.
template <typename Control>
QList<Control*> ControlsOf(QWidget& window)
{
    return window.findChildren<Control*>(Qt::FindDirectChildrenOnly);
}

// Title, captions and list entries, each checked to fit where it is drawn; the texts come back.
QStringList CheckTexts(QWidget& window)
{
    const std::string name = window.windowTitle().toStdString();
    QStringList texts{window.windowTitle()};
    for (QLabel* label : ControlsOf<QLabel>(window)) {
        // A label with no text or with a picture has no text to measure, and it stays out of the
        // returned list too.
        if (label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        texts << label->text();
        const int wrap = label->wordWrap() ? Qt::TextWordWrap : 0;
        const QRect needed =
            label->fontMetrics().boundingRect(QRect(QPoint(), label->size()), wrap | label->alignment(), label->text());
        EXPECT_LE(needed.width(), label->width()) << name << ": " << label->text().toStdString();
        EXPECT_LE(needed.height(), label->height()) << name << ": " << label->text().toStdString();
    }
    for (QPushButton* button : ControlsOf<QPushButton>(window)) {
        texts << button->text();
        QString shown = button->text();
        // The ampersand only marks the shortcut letter and is not drawn, so it must not add to the
        // width.
        shown.remove(QLatin1Char('&'));
        // The icon's width and a gap of 4. An 80 pixel button with a 16 pixel icon leaves 80 - 8 -
        // 20 = 52 pixels for the text.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        EXPECT_LE(button->fontMetrics().horizontalAdvance(shown) + icon, button->width() - 8)
            << name << ": " << shown.toStdString();
    }
    for (QComboBox* box : ControlsOf<QComboBox>(window))
        for (int i = 0; i < box->count(); ++i) {
            texts << box->itemText(i);
            // Room for the drop-down arrow.
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->itemText(i)), box->width() - 24)
                << name << ": " << box->itemText(i).toStdString();
        }
    return texts;
}

TEST(WindowTexts, EveryWindowFitsItsTextsAndTheEnglishOnesHoldNoRussian)
{
    for (const Language language : {Language::Russian, Language::English}) {
        const ScopedLanguage use(language);
        // Declared before the windows, so it outlives the main form, which is given paths inside
        // it.
        TempFolder folder;
        std::filesystem::create_directory(folder / "locks");
        MainFormOptions options{(folder / "armloader.ini").string(), "armloader", (folder / "locks").string()};

        std::vector<std::unique_ptr<QWidget>> windows;
        windows.push_back(std::make_unique<TMainForm>(options));
        windows.push_back(std::make_unique<TProgressForm>());
        windows.push_back(std::make_unique<TPasswDlg>());
        windows.push_back(std::make_unique<TZr_RS232_SetNumDlg>());
        windows.push_back(std::make_unique<TZr_RS232_SetBRDlg>());
        windows.push_back(std::make_unique<TZr_RS232_SetTypeDlg>());
        for (const auto& window : windows) {
            const QStringList texts = CheckTexts(*window);
            // Guards against a check of nothing: if the controls were no longer direct children of
            // the window, only the title would come back and no text would be measured.
            EXPECT_GE(texts.size(), 3) << window->windowTitle().toStdString();
            if (language == Language::English) {
                for (const QString& text : texts)
                    EXPECT_FALSE(HasCyrillic(text)) << text.toStdString();
            }
        }
        // The unchecked cast relies on the main form being the first window added above.
        auto* main = static_cast<TMainForm*>(windows.front().get());
        EXPECT_EQ(main->windowTitle(), language == Language::English ? "BootLoader for ARM  (Lorpa)"
                                                                     : "BootLoader for ARM  (Лорпа)");
    }
}

} // namespace
