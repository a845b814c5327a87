#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A small file that says its writer is at work, locked for as long as the writer lives: a note left
// by a writer that died (kill -9, a power cut) can be told from one whose writer still runs,
// whatever became of its process id.
class LockedNote {
public:
    // Writes text as a new note's content, on the disk before it returns, and keeps it locked. The
    // note appears at its name whole or not at all. Raises AppendFileError.
    static std::unique_ptr<LockedNote> Write(const std::string& fileName, const std::string& text);
    // The note at fileName when its writer has ended, locked now by this process; nothing when
    // there is none or its writer still lives.
    static std::unique_ptr<LockedNote> Claim(const std::string& fileName);

    ~LockedNote();  // lets go of the note and leaves it where it is
    LockedNote(const LockedNote&) = delete;
    LockedNote& operator=(const LockedNote&) = delete;

    // The content, followed by the blanks that Update writes over (its readers pass over them).
    const std::string& Text() const { return text_; }
    // Replaces the content, on the disk before it returns: at every moment, a kill or a power cut
    // leaves the old content or the new, whole. False when that failed (the old one stays).
    bool Rewrite(const std::string& text);
    // Writes text over the content without waiting for the disk, padded with blanks to the length
    // of the content it replaces, so that no byte of the old one is left behind it. Once it has
    // returned, a killed writer leaves the new content, whatever call it was killed at; a power
    // cut may leave an earlier one. False when it could not be written.
    bool Update(const std::string& text);
    // Removes the note for good: gone from its folder on the disk before it returns.
    void Remove();

    // Blanks written after the content, so that an update a little longer still fits in place.
    static constexpr std::size_t UpdateRoom = 64;

private:
    LockedNote(std::string fileName, void* handle, std::string text);

    std::string fileName_;
    void* handle_;  // the system's file handle or descriptor
    std::string text_;
    void* map_;  // the content as the system maps it, or nothing
};
