/*
 * Keeps a small text file open under an exclusive handle for the life of a LockedNote, so the open
 * handle itself marks the note as held. Write creates the file as a draft and renames it into
 * place, while Claim opens one that already exists and reads its text. Both hand the handle to the
 * object, whose destructor closes it. Rewrite and Update then change the file through that handle,
 * and text_ follows what was last written.
 */
#include "platform/locked_note.h"

#include "common/text.h"
#include "platform/append_file.h"
#include "platform/file_names.h"

#include <windows.h>

namespace {
[[noreturn]] void Fail(const std::string& fileName, DWORD error)
{
    throw AppendFileError(Text("platform.write-failed-windows", {{"file", ShownFileName(fileName)}, {"error", error}}));
}

std::wstring Wide(const std::string& fileName) { return SystemPath(fileName).wstring(); }

// Overwrites from the start and leaves the file's length alone, so bytes beyond a shorter text
// stay. A short write counts as failure.
bool PutAll(HANDLE file, const std::string& text)
{
    LARGE_INTEGER start{};
    DWORD written = 0;
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
           WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// Truncates before writing so no old tail survives, and flushes so that success means the text was
// pushed to the disk.
bool WriteAll(HANDLE file, const std::string& text)
{
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file) && PutAll(file, text) &&
           FlushFileBuffers(file);
}
}  // namespace

LockedNote::LockedNote(std::string fileName, void* handle, std::string text)
    : fileName_(std::move(fileName)), handle_(handle), text_(std::move(text))
{
}

LockedNote::~LockedNote() { CloseHandle(static_cast<HANDLE>(handle_)); }

// Open without sharing but for deletion: nobody else opens the note while its writer lives, and
// it can still be renamed into place and removed.
std::unique_ptr<LockedNote> LockedNote::Write(const std::string& fileName, const std::string& text)
{
    const std::string draft = fileName + ".new";
    const HANDLE file = CreateFileW(Wide(draft).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        Fail(draft, GetLastError());
    // The draft is complete and flushed before the rename, so fileName never names a half-written
    // note. The handle stays open and follows the file to its new name.
    if (!WriteAll(file, text) ||
        !MoveFileExW(Wide(draft).c_str(), Wide(fileName).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Read first, since the cleanup calls below can overwrite the last error.
        const DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFileW(Wide(draft).c_str());
        Fail(fileName, error);
    }
    return std::unique_ptr<LockedNote>(new LockedNote(fileName, file, text));
}

std::unique_ptr<LockedNote> LockedNote::Claim(const std::string& fileName)
{
    const HANDLE file = CreateFileW(Wide(fileName).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;  // none, or its writer still has it open
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    return std::unique_ptr<LockedNote>(new LockedNote(fileName, file, text));
}

bool LockedNote::Rewrite(const std::string& text)
{
    if (!WriteAll(static_cast<HANDLE>(handle_), text))
        return false;
    text_ = text;
    return true;
}

bool LockedNote::Update(const std::string& text)
{
    // Without truncation the old tail must be covered: if text_ has 12 bytes and the new text 9,
    // three spaces are added. The padded form is kept in text_ because its length is what the next
    // call must cover.
    std::string padded = text;
    if (padded.size() < text_.size())
        padded.append(text_.size() - padded.size(), ' ');
    if (!PutAll(static_cast<HANDLE>(handle_), padded))
        return false;
    text_ = std::move(padded);
    return true;
}

void LockedNote::Remove() { DeleteFileW(Wide(fileName_).c_str()); }
