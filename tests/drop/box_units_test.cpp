// A conversation's box against expiry: a request's pass reads a bounded
// number of the boxes' folder's entries however many it holds, and requests
// in turn go round the whole folder; a box being replied to is never taken
// away under the reply, and a reply that comes after a box went finds none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "drop/boxes/box_expiry.h"
#include "drop/boxes/box_lock.h"
#include "drop/boxes/box_store.h"

namespace {

const int64_t kDay = 86400;

class BoxExpiry : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/drop-boxes-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        state_ = folder;
        ASSERT_EQ(mkdir(BoxesFolder(state_).c_str(), 0750), 0);
        now_ = static_cast<int64_t>(std::time(nullptr));
    }
    void TearDown() override { std::filesystem::remove_all(state_); }

    // A box folder with one file, last modified `daysAgo` days ago.
    std::string MakeBox(long number, long daysAgo) {
        char id[33];
        std::snprintf(id, sizeof id, "%032lx", number);
        const std::string path = BoxesFolder(state_) + "/" + id;
        EXPECT_EQ(mkdir(path.c_str(), 0750), 0);
        std::ofstream(path + "/read") << "hash\n";
        SetAge(path, daysAgo * kDay);
        return id;
    }
    void SetAge(const std::string& path, int64_t seconds) {
        const struct timespec times[2] = {{now_ - seconds, 0}, {now_ - seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    bool Held(const std::string& id) const { return std::filesystem::exists(BoxesFolder(state_) + "/" + id); }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(BoxesFolder(state_)))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string state_;
    int64_t now_ = 0;
};

TEST_F(BoxExpiry, ARequestReadsItsBoundOfEntriesAndRequestsGoRoundTheWholeFolder) {
    std::set<std::string> young, old;
    for (long number = 1; number <= 1000; ++number)
        (number % 10 == 0 ? old : young).insert(MakeBox(number, number % 10 == 0 ? 90 : 89));
    const long passesPerRound = (1000 + 2 + kEntriesReadPerRequest - 1) / kEntriesReadPerRequest;
    long passes = 0;
    while (Names().size() > young.size() && passes < 4 * passesPerRound) {
        const ExpiryPass pass =
            ExpireBoxes(state_, 90, now_, kEntriesReadPerRequest, kBoxesRemovedPerRequest);
        ASSERT_LE(pass.read, kEntriesReadPerRequest);
        ASSERT_LE(pass.removed, kBoxesRemovedPerRequest);
        ++passes;
    }
    EXPECT_EQ(Names(), young) << "after " << passes << " passes";
    // Not one pass, nor the first few: the bound held.
    EXPECT_GE(passes, static_cast<long>(old.size()) / kBoxesRemovedPerRequest);
}

TEST_F(BoxExpiry, TheCommandReadsEveryEntryAndRemovesExactlyTheBoxesPastKeepDays) {
    std::set<std::string> kept;
    for (long number = 1; number <= 300; ++number) {
        const std::string id = MakeBox(number, 0);
        // Either side of the boundary, by a minute.
        SetAge(BoxesFolder(state_) + "/" + id, 30 * kDay + (number % 2 == 0 ? 60 : -60));
        if (number % 2 != 0) kept.insert(id);
    }
    const ExpiryPass pass = ExpireBoxes(state_, 30, now_, -1, -1);
    EXPECT_EQ(pass.read, 302);
    EXPECT_EQ(pass.removed, 150);
    EXPECT_EQ(Names(), kept);
}

TEST_F(BoxExpiry, ASmallFolderIsReadOnceAPass) {
    const std::string id = MakeBox(1, 1);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(ExpireBoxes(state_, 90, now_, kEntriesReadPerRequest, kBoxesRemovedPerRequest).read, 3);
    EXPECT_TRUE(Held(id));
}

TEST_F(BoxExpiry, APlantedLinkAtThePlaceIsNotFollowed) {
    const std::string elsewhere = state_ + "/elsewhere";
    std::ofstream(elsewhere) << "kept\n";
    ASSERT_EQ(symlink(elsewhere.c_str(), (state_ + "/expiry-place").c_str()), 0);
    MakeBox(1, 91);
    EXPECT_EQ(ExpireBoxes(state_, 90, now_, kEntriesReadPerRequest, kBoxesRemovedPerRequest).removed, 1);
    std::ifstream file(elsewhere);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "kept");
}

// A reply (the exclusive lock) or a follow-up (the shared one) holds the
// box's lock and renews it while expiry, which found the box old, waits for
// the lock: expiry looks again and leaves it.
TEST_F(BoxExpiry, ABoxRenewedUnderItsLockStays) {
    for (const LockedBox::Mode mode : {LockedBox::Mode::kExclusive, LockedBox::Mode::kShared}) {
        const std::string id = MakeBox(1, 91);
        const std::string path = BoxesFolder(state_) + "/" + id;
        std::optional<LockedBox> renewing(std::in_place, path, mode);
        ASSERT_EQ(renewing->Error(), 0);
        ExpiryPass pass;
        std::thread expiry([&] { pass = ExpireBoxes(state_, 90, now_, -1, -1); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SetAge(path, 0);
        renewing.reset();
        expiry.join();
        EXPECT_EQ(pass.removed, 0);
        EXPECT_TRUE(Held(id));
        std::filesystem::remove_all(path);
    }
}

// Expiry holds the lock of an old box while a reply waits for it: the reply
// then finds the box gone, and stores nothing into a folder on its way out.
TEST_F(BoxExpiry, AReplyWaitingWhileTheBoxGoesFindsNoBox) {
    const std::string id = MakeBox(1, 91);
    const std::string path = BoxesFolder(state_) + "/" + id;
    std::optional<LockedBox> expiry(std::in_place, path, LockedBox::Mode::kExclusive);
    ASSERT_EQ(expiry->Error(), 0);
    int replyError = -1;
    std::thread reply([&] { replyError = LockedBox(path, LockedBox::Mode::kExclusive).Error(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(RemoveBox(state_, id));
    expiry.reset();
    reply.join();
    EXPECT_EQ(replyError, ENOENT);
    // A box made afresh at the name is locked as any box.
    MakeBox(1, 0);
    EXPECT_EQ(LockedBox(path, LockedBox::Mode::kShared).Error(), 0);
}

}  // namespace
