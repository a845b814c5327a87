#pragma once

#include <string>

// Puts a terminal into raw mode: no echo, no line editing, no character translation, 8 data bits,
// reads that return at once. Returns false when the terminal refuses the settings.
bool MakeRawTerminal(int fd);

// A pseudo-terminal pair. The master is the device's end of the line; the slave is the port the
// host opens. The pair keeps its own slave descriptor open, so the host may close and reopen the
// port between rounds without the master seeing a hang-up.
class PtyPair {
public:
    // Throws std::system_error when the system gives no pseudo-terminal.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    bool IsOpen() const { return master_ >= 0; }
    // Closes both ends: the port vanishes, and the host's reads fail from then on.
    void Close();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};
