/*
 * Drives a simulated bootloader with frames spelled out byte by byte and compares what comes back,
 * then what the simulator logged and stored in flash. A request is built by Frame, sent through
 * RawPort::Exchange and read back as echo plus reply in one buffer, so a missing, extra or
 * misplaced byte shows as a mismatch. Surplus bytes are left unread and surface in the next
 * exchange. Each test creates its CaseBudget first, because the ports keep a reference to it and
 * cut their waits to the time it has left.
 */
#include <gtest/gtest.h>

#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The simulated bootloader seen from the host's side of a raw pty, with frames built here.
namespace {

using namespace std::chrono_literals;

constexpr auto WaitBound = 5s;  // bound for bytes that are already on their way

// length, address, marker word, command or status, payload, checksum
Bytes Frame(uint8_t address, uint8_t code, const Bytes& payload = {}, uint16_t marker = 1)
{
    Bytes f{0, address, static_cast<uint8_t>(marker), static_cast<uint8_t>(marker >> 8), code};
    f.insert(f.end(), payload.begin(), payload.end());
    // The length counts the whole frame, including the checksum still to be added. It is one byte,
    // so a payload may have at most 249 bytes before it wraps.
    f[0] = static_cast<uint8_t>(f.size() + 1);
    unsigned sum = 0;
    for (uint8_t b : f)
        sum += b;
    // The checksum brings the sum of all bytes to 0 modulo 256. Frame(244, 1) is 06 F4 01 00 01,
    // which sums to 0xFC, so the last byte is 0x04.
    f.push_back(static_cast<uint8_t>(-sum));
    return f;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lowest byte first; a width of 3 drops the top byte. 0x08004000 in four bytes becomes 00 40 00
// 08. The width must not exceed 4, since shifting a 32-bit value by 32 is undefined.
Bytes LittleEndian(uint32_t value, int width)
{
    Bytes out;
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// The host's end: the pty slave opened raw, as a serial port would be.
class RawPort {
public:
    // Reads end with what the case has left of its time-out.
    RawPort(const std::string& path, const CaseBudget& budget)
        : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)), budget_(budget)
    {
        // Frames are binary: a terminal in its default mode would hold input until a newline and
        // translate or act on some byte values.
        if (fd_ >= 0)
            MakeRawTerminal(fd_);
    }
    ~RawPort()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor twice.
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    void Write(const Bytes& bytes)
    {
        // A short write fails too. The assertion leaves only this method, so Exchange still goes
        // on to read and its caller's comparison fails as well.
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads until count bytes have come or the wait bound passes.
    Bytes Read(size_t count, std::chrono::milliseconds bound = WaitBound)
    {
        Bytes got;
        // The shorter of the two limits wins, so a reply that never comes cannot outlast the case.
        const auto deadline = std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(bound, budget_.Left());
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{fd_, POLLIN, 0};
            // Waiting in slices of 20 ms brings the loop back to its deadline check; a time-out or
            // an interrupted poll just tries again.
            if (poll(&entry, 1, 20) <= 0)
                continue;
            uint8_t buf[512];
            // Takes no more than was asked for: later bytes stay in the terminal's queue for the
            // next Read.
            const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - got.size()));
            // End of file or an error, such as a closed master, ends the read early with the bytes
            // so far; callers notice by the size or content.
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    // Sends a request and returns what came back: its echo and the reply of the given size.
    Bytes Exchange(const Bytes& request, size_t replySize, bool echo = true)
    {
        Write(request);
        // With a reply size of 0 this returns as soon as the echo is in, without waiting to see
        // whether a reply follows.
        return Read((echo ? request.size() : 0) + replySize);
    }

private:
    int fd_;
    const CaseBudget& budget_;
};

// A simulator that answers at one address and gives that same address in reply to the device
// query, which is sent to address 0.
BootSimOptions Only(uint8_t address, const SimIdentity& identity = {}, bool echo = true)
{
    BootSimOptions options;
    options.Echo = echo;
    options.Answers = {{address, identity}};
    options.QueryAddress = address;
    return options;
}

TEST(BootSimTest, AnswersIdentifyPerVariantFinishAndTheDeviceQuery)
{
    const CaseBudget budget;
    struct Case {
        const char* name;
        uint8_t address;
        bool echo;
        SimIdentity identity;
        Bytes request;
        Bytes reply;
    };
    // Multi-byte values travel low byte first: version 0x0302 comes back as 02 03 and type code
    // 0x0893 as 93 08.
    const SimIdentity id{0x21, 0x0302, 0x0893, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}};
    // Several frames are written out as raw bytes instead of through Frame, so that a mistake in
    // Frame cannot hide on both sides of the comparison.
    const Case cases[] = {
        {"244", 244, true, id, {0x06, 0xF4, 0x01, 0x00, 0x01, 0x04}, Frame(244, 0, {0x21, 0x02, 0x03})},
        {"252 without echo", 252, false, id, Frame(252, 1), Frame(252, 0, {0x21, 0x02, 0x03})},
        {"240: type code", 240, true, id, Frame(240, 1), Frame(240, 0, {0x21, 0x93, 0x08})},
        {"241: head bytes", 241, true, id, Frame(241, 1),
         Frame(241, 0, {0x02, 0x03, 0, 0, 0, 0, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5})},
        {"Finish", 244, true, id, Frame(244, 6), {0x06, 0xF4, 0x01, 0x00, 0x00, 0x05}},
        {"device query", 241, true, id, {0x06, 0x00, 0x00, 0x00, 0x00, 0xFA}, {0x06, 0xF1, 0x01, 0x00, 0x00, 0x08}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootSim sim(Only(c.address, c.identity, c.echo));
        RawPort port(sim.SlavePath(), budget);
        ASSERT_TRUE(port.IsOpen());

        EXPECT_EQ(port.Exchange(c.request, c.reply.size(), c.echo), Cat(c.echo ? c.request : Bytes{}, c.reply));

        const auto frames = sim.Log().Frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].Raw, c.request);
        // Offsets 1 and 4 are the address and the command in the layout that Frame builds.
        EXPECT_EQ(frames[0].Address, c.request[1]);
        EXPECT_EQ(frames[0].Command, c.request[4]);
        EXPECT_TRUE(frames[0].SumOk);
        EXPECT_TRUE(frames[0].Answered);
    }
}

TEST(BootSimTest, PiecesAndPageWritesLandInFlash)
{
    const CaseBudget budget;
    struct Case {
        uint8_t address;
        uint16_t typeCode;
        size_t pieceSize;
        size_t pieces;
        int addressBytes;
        uint32_t firstPage;
        uint32_t pageStep;
        uint32_t throttleBaud;
        Bytes writeReply;
    };
    // Page sizes follow from pieces times piece size: 2048, 4096, 1536 and 64 bytes. For 241 the
    // step of 1024 is less than its page, so the second page's address lies inside the first.
    const Case cases[] = {
        {244, 663, 32, 64, 4, 0x08004000, 2048, 0, {0, 0}},
        {252, 663, 32, 128, 4, 0x80000000, 4096, 0, {0, 0}},
        {241, 663, 128, 12, 3, 0, 1024, 1'000'000, {}},
        {240, 2195, 64, 1, 3, 0, 64, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        BootSim sim(Only(c.address, SimIdentity{1, 1, c.typeCode, {}}));
        sim.ThrottleOutput(c.throttleBaud);
        RawPort port(sim.SlavePath(), budget);
        const size_t pageSize = c.pieceSize * c.pieces;
        std::vector<Bytes> pages;
        for (uint32_t k = 0; k < 2; ++k) {
            Bytes page(pageSize);
            // The i / 256 term matters: i * 7 alone repeats every 256 bytes, so 32-byte pieces 0
            // and 8 would be equal and could be swapped unnoticed. The k term makes the two pages
            // differ.
            for (size_t i = 0; i < pageSize; ++i)
                page[i] = static_cast<uint8_t>(i * 7 + k * 13 + i / 256);
            // Pieces out of order: the index alone places them.
            for (size_t n = c.pieces; n-- > 0;) {
                // The piece's index goes first, then its data. Counting down in the loop condition
                // stops after piece 0 without wrapping the unsigned index.
                Bytes payload{static_cast<uint8_t>(n)};
                payload.insert(payload.end(), page.begin() + n * c.pieceSize, page.begin() + (n + 1) * c.pieceSize);
                const Bytes request = Frame(c.address, 10, payload);
                ASSERT_EQ(port.Exchange(request, 6), Cat(request, Frame(c.address, 0)));
            }
            // The address takes four bytes at 244 and 252 but three at 240 and 241, whose replies
            // also carry no status bytes.
            const Bytes write = Frame(c.address, 20, LittleEndian(c.firstPage + k * c.pageStep, c.addressBytes));
            const Bytes reply = Frame(c.address, 0, c.writeReply);
            ASSERT_EQ(port.Exchange(write, reply.size()), Cat(write, reply));
            pages.push_back(page);
        }

        ASSERT_TRUE(sim.Log().WaitForCommand(20, 2, WaitBound));
        for (uint32_t k = 0; k < 2; ++k)
            EXPECT_EQ(sim.FlashPage(c.firstPage + k * c.pageStep), pages[k]) << "page " << k;
        // Only pages that adjoin can be read back as one run; 241's overlap.
        if (c.pageStep == pageSize) {
            EXPECT_EQ(sim.ReadFlash(c.firstPage, 2 * pageSize), Cat(pages[0], pages[1]));
        }
        // Unwritten memory reads as erased.
        EXPECT_EQ(sim.ReadFlash(c.firstPage - 2, 2), Bytes(2, 0xFF));
        // Command 2 erases: both pages just written must be gone.
        if (c.address == 240) {
            EXPECT_EQ(port.Exchange(Frame(240, 2), 6), Cat(Frame(240, 2), Frame(240, 0)));
            EXPECT_TRUE(sim.FlashCopy().Pages().empty());
        }
    }
}

TEST(BootSimTest, WritePageStatusDecidesWhetherThePageIsWritten)
{
    const CaseBudget budget;
    BootSim sim(Only(252));
    // The arguments are page, attempt, and the two status bytes of the reply. Pages count from 0
    // and attempts from 1, so page 0 fails twice in different ways and its third attempt succeeds.
    sim.SetWriteStatus(0, 1, 0x01, 0);
    sim.SetWriteStatus(0, 2, 0x00, 4);
    sim.SetWriteStatus(1, 1, 0x04, 0);  // other flag bits do not fail a write
    RawPort port(sim.SlavePath(), budget);
    const Bytes piece = Cat({0}, Bytes(32, 0x5A));
    const auto write = [&](uint32_t address, const Bytes& status) {
        const Bytes request = Frame(252, 20, LittleEndian(address, 4));
        const Bytes reply = Frame(252, 0, status);
        EXPECT_EQ(port.Exchange(request, reply.size()), Cat(request, reply)) << std::hex << address;
    };
    // Only piece 0 is sent, so the page is 32 bytes of 0x5A and the rest erased. The copy skips
    // the index byte at the front of the payload.
    Bytes expected(4096, 0xFF);
    std::copy(piece.begin() + 1, piece.end(), expected.begin());

    // The request is 39 bytes: five of header, one of index, 32 of data and the checksum.
    ASSERT_EQ(port.Exchange(Frame(252, 10, piece), 6).size(), 39u + 6u);
    write(0x80000000, {0x01, 0});
    EXPECT_FALSE(sim.FlashPage(0x80000000));
    write(0x80000000, {0, 4});
    EXPECT_FALSE(sim.FlashPage(0x80000000));
    write(0x80000000, {0, 0});  // the retry needs no pieces again
    EXPECT_EQ(sim.FlashPage(0x80000000), expected);

    // The next address is the next page; with no pieces of its own it is written erased.
    write(0x80001000, {0x04, 0});
    EXPECT_EQ(sim.FlashPage(0x80001000), Bytes(4096, 0xFF));

    // Identify starts a new round: page 0, attempt 1 fails again.
    const Bytes identify = Frame(252, 1);
    ASSERT_EQ(port.Exchange(identify, 9).size(), 15u);
    // The address is new, yet the fault set for page 0 strikes: pages are numbered by their order
    // in the round, not by address.
    write(0x80002000, {0x01, 0});
    EXPECT_FALSE(sim.FlashPage(0x80002000));
}

TEST(BootSimTest, ReplyFaultsSpoilOnlyTheNextReplies)
{
    const CaseBudget budget;
    const Bytes identify = Frame(244, 1);
    const Bytes good = Frame(244, 0, {1, 0, 1});
    struct Case {
        const char* name;
        // Each fault is a BootSim method that takes the number of replies to spoil.
        void (BootSim::*inject)(int);
        Bytes spoilt;
    };
    // The good reply sums to 256 before its checksum, which is therefore 0x00; the bad one ends in
    // 0x01. The short-length reply still has nine bytes and a checksum that matches its false
    // length of 5, so the length is its only error.
    const Case cases[] = {
        {"busy", &BootSim::BusyReplies, Frame(244, 255)},
        {"bad checksum", &BootSim::BadChecksumReplies, {0x09, 0xF4, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01}},
        {"zero header", &BootSim::ZeroHeaderReplies, Frame(0, 0, {1, 0, 1}, 0)},
        {"short length", &BootSim::ShortLengthReplies, {0x05, 0xF4, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootSim sim(Only(244));
        RawPort port(sim.SlavePath(), budget);
        (sim.*c.inject)(2);
        // Two replies were set to be spoilt, so the third exchange must be good again.
        EXPECT_EQ(port.Exchange(identify, c.spoilt.size()), Cat(identify, c.spoilt));
        EXPECT_EQ(port.Exchange(identify, c.spoilt.size()), Cat(identify, c.spoilt));
        EXPECT_EQ(port.Exchange(identify, good.size()), Cat(identify, good));
    }
}

TEST(BootSimTest, UnansweredRequestsAreLoggedAndStillEchoed)
{
    const CaseBudget budget;
    BootSim sim(Only(252));
    RawPort port(sim.SlavePath(), budget);
    const Bytes identify = Frame(252, 1);
    const Bytes reply = Frame(252, 0, {1, 0, 1});
    Bytes badSum = identify;
    ++badSum.back();
    // The order matters: the checks on the log below go by position. The piece with index 64 and
    // 64 bytes of data would start at 64 × 64 = 4096, exactly where the page ends.
    const Bytes unanswered[] = {
        identify,                // ignored Identify 1
        identify,                // ignored Identify 2
        Frame(244, 1),           // an address it does not answer
        badSum,                  // a request with a bad checksum
        Frame(252, 2),           // Erase: only the 240 bootloader has it
        Frame(252, 10, Cat({64}, Bytes(64, 0x11))),  // a piece past the end of the page
        Frame(252, 20, {0, 0, 0}),  // a page address one byte short
    };
    sim.IgnoreIdentify(2);
    // Had any of them been answered, its reply would stand before the echo of the next request.
    for (const Bytes& request : unanswered)
        EXPECT_EQ(port.Exchange(request, 0), request);
    EXPECT_EQ(port.Exchange(identify, reply.size()), Cat(identify, reply));

    // Silence stops replies but not the echo, for the query and Identify alike.
    sim.SetSilent(true);
    const Bytes query = Frame(0, 0, {}, 0);
    EXPECT_EQ(port.Exchange(query, 0), query);
    EXPECT_EQ(port.Exchange(identify, 0), identify);
    sim.SetSilent(false);
    EXPECT_EQ(port.Exchange(query, 6), Cat(query, Frame(252, 0)));

    const auto frames = sim.Log().Frames();
    ASSERT_EQ(frames.size(), std::size(unanswered) + 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Of the eleven frames, the seven above go unanswered, then come Identify (answered),
        // query and Identify in silence, and the last query (answered): indexes 7 and 10.
        const bool answered = i == std::size(unanswered) || i == frames.size() - 1;
        EXPECT_EQ(frames[i].Answered, answered) << i;
    }
    EXPECT_FALSE(frames[3].SumOk);
    // These are frames 0, 1, 2, 7 and 9; frame 3 is left out for its checksum.
    EXPECT_EQ(sim.Log().Count(1), 5u);  // Identify frames with a good checksum, to any address
}

TEST(BootSimTest, StallHoldsTheReplyMidwayUntilTheSimulatorStops)
{
    const CaseBudget budget;
    const Bytes identify = Frame(244, 1);
    // Held by pointer so that the test can destroy it while the port is still open. Without echo,
    // the first bytes read belong to the reply.
    auto sim = std::make_unique<BootSim>(Only(244, {}, false));
    RawPort port(sim->SlavePath(), budget);
    // Three bytes go out, then the reply pauses for 3,600,000 ms.
    sim->StallNextReply(3, 3'600'000);
    port.Write(identify);
    const Bytes reply = Frame(244, 0, {1, 0, 1});
    EXPECT_EQ(port.Read(3), Bytes(reply.begin(), reply.begin() + 3));
    // Nothing more can come during an hour-long stall; stopping must not wait for its end.
    EXPECT_TRUE(port.Read(1, 100ms).empty());
    sim.reset();
}

TEST(BootSimTest, HostMayReopenThePortUntilTheMasterCloses)
{
    const CaseBudget budget;
    BootSim sim(Only(244));
    const Bytes identify = Frame(244, 1);
    const Bytes reply = Frame(244, 0, {1, 0, 1});
    // The port closes at the end of each round, leaving the terminal with no host; the simulator
    // must still answer the next one to open it.
    for (int round = 0; round < 3; ++round) {
        RawPort port(sim.SlavePath(), budget);
        ASSERT_TRUE(port.IsOpen()) << round;
        EXPECT_EQ(port.Exchange(identify, reply.size()), Cat(identify, reply)) << round;
    }

    // Opened before the master closes, since the path cannot be opened afterwards, as the last
    // check shows.
    RawPort port(sim.SlavePath(), budget);
    sim.CloseMaster();
    pollfd entry{port.Fd(), POLLIN, 0};
    // A zero time-out means the hang-up must already be visible when CloseMaster returns.
    ASSERT_EQ(poll(&entry, 1, 0), 1);
    EXPECT_NE(entry.revents & POLLHUP, 0);
    EXPECT_FALSE(RawPort(sim.SlavePath(), budget).IsOpen());
}

}  // namespace
