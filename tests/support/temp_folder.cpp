/*
 * Makes uniquely named scratch folders that vanish with their object, and reads and writes whole
 * files in binary mode, so line ends stay as given.
 */
#include "tests/support/temp_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

TempFolder::TempFolder()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = std::filesystem::temp_directory_path() / ("armloader-test-" + std::to_string(random()));
        // False means that the name is taken already, so a folder made by another run is not
        // adopted but another number tried.
        if (std::filesystem::create_directory(path_))
            return;
    }
    throw std::runtime_error("no fresh temporary folder could be made");
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // The error_code overload reports instead of throwing, as an exception leaving a destructor
    // would end the program.
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}
