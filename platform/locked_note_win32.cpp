#include "platform/locked_note.h"

#include "common/text.h"
#include "platform/append_file.h"
#include "platform/file_names.h"

#include <windows.h>

#include <cstring>

namespace {
[[noreturn]] void Fail(const std::string& fileName, DWORD error)
{
    throw AppendFileError(Text("platform.write-failed-windows", {{"file", ShownFileName(fileName)}, {"error", error}}));
}

std::wstring Wide(const std::string& fileName) { return SystemPath(fileName).wstring(); }
std::string DraftOf(const std::string& fileName) { return fileName + ".new"; }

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

// Open without sharing but for deletion: nobody else opens the note while its writer lives, and
// it can still be renamed into place and removed. The text is on the disk before the draft is
// renamed over the note, so the name holds the old content or the new, whole.
HANDLE WriteDraft(const std::string& fileName, const std::string& text)
{
    const std::string draft = DraftOf(fileName);
    const HANDLE file = CreateFileW(Wide(draft).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    if (!PutAll(file, text) || !FlushFileBuffers(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFileW(Wide(draft).c_str());
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool RenameDraft(const std::string& fileName)
{
    return MoveFileExW(Wide(DraftOf(fileName)).c_str(), Wide(fileName).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// The note's bytes in memory shared with its file: an update is a copy into it, so that a writer
// killed after the update leaves it in the file. Nothing when the file cannot be mapped.
void* MapNote(HANDLE file, size_t size)
{
    if (size == 0)
        return nullptr;
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    if (!mapping)
        return nullptr;
    void* const view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size);
    CloseHandle(mapping);  // the view keeps it
    return view;
}

void Unmap(void* view)
{
    if (view)
        UnmapViewOfFile(view);
}
}  // namespace

LockedNote::LockedNote(std::string fileName, void* handle, std::string text)
    : fileName_(std::move(fileName)), handle_(handle), text_(std::move(text)),
      map_(MapNote(static_cast<HANDLE>(handle_), text_.size()))
{
}

LockedNote::~LockedNote()
{
    Unmap(map_);
    CloseHandle(static_cast<HANDLE>(handle_));
}

std::unique_ptr<LockedNote> LockedNote::Write(const std::string& fileName, const std::string& text)
{
    const std::string content = text + std::string(UpdateRoom, ' ');
    const HANDLE file = WriteDraft(fileName, content);
    if (file == INVALID_HANDLE_VALUE)
        Fail(DraftOf(fileName), GetLastError());
    if (!RenameDraft(fileName)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFileW(Wide(DraftOf(fileName)).c_str());
        Fail(fileName, error);
    }
    return std::unique_ptr<LockedNote>(new LockedNote(fileName, file, content));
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
    const std::string content = text + std::string(UpdateRoom, ' ');
    const HANDLE file = WriteDraft(fileName_, content);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // A mapped file cannot be replaced; the old handle stays open until the new note holds the
    // name, so that no claimer opens either meanwhile.
    Unmap(map_);
    map_ = nullptr;
    if (!RenameDraft(fileName_)) {
        CloseHandle(file);
        DeleteFileW(Wide(DraftOf(fileName_)).c_str());
        map_ = MapNote(static_cast<HANDLE>(handle_), text_.size());
        return false;
    }
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = file;
    text_ = content;
    map_ = MapNote(file, text_.size());
    return true;
}

bool LockedNote::Update(const std::string& text)
{
    std::string padded = text;
    if (padded.size() < text_.size())
        padded.append(text_.size() - padded.size(), ' ');
    if (map_ && padded.size() == text_.size()) {
        std::memcpy(map_, padded.data(), padded.size());
    } else {
        Unmap(map_);
        map_ = nullptr;
        if (!PutAll(static_cast<HANDLE>(handle_), padded))
            return false;
        map_ = MapNote(static_cast<HANDLE>(handle_), padded.size());
    }
    text_ = std::move(padded);
    return true;
}

void LockedNote::Remove()
{
    Unmap(map_);
    map_ = nullptr;
    DeleteFileW(Wide(fileName_).c_str());
    DeleteFileW(Wide(DraftOf(fileName_)).c_str());  // left by a writer killed before its rename
}
