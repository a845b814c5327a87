#pragma once

#include <chrono>
#include <functional>
#include <string>

// How a second start of the window program hands its file to the copy that runs: a channel named
// like the single-instance guard (a Unix-domain socket beside the lock on Linux, a message-only
// window on Windows). Names travel as the program keeps them, in the system's encoding.
class HandOverListener {
public:
    using Receiver = std::function<void(const std::string& fileName)>;

    // Listens under the guard's name and folder (folder empty: the lock's folder). A listener
    // that could not be set up hears nothing; the program runs on without it.
    HandOverListener(const std::string& name, const std::string& folder, Receiver receiver);
    ~HandOverListener();
    HandOverListener(const HandOverListener&) = delete;
    HandOverListener& operator=(const HandOverListener&) = delete;

    bool Listening() const;
    // A descriptor for the toolkit to watch for input, then to call Receive; -1 where the
    // toolkit's own message loop delivers (Windows).
    int Descriptor() const;
    // Takes every file waiting, answers each sender and hands the file to the receiver.
    void Receive();

private:
    Receiver receiver_;
    std::string path_;
    intptr_t handle_ = -1;
};

// The second start: gives the file to the copy that listens under this name. True once that copy
// has confirmed it within the limit.
bool HandOver(const std::string& name, const std::string& folder, const std::string& fileName,
              std::chrono::milliseconds limit);
