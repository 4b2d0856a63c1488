// cartix-import reading a collection whose files are swapped for FIFOs after
// the walk saw them: reading one never waits for a writer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "collection.h"
#include "support/cartimage.h"
#include "support/e2e.h"

namespace fs = std::filesystem;

namespace {

TEST(ImportCollection, AFileSwappedForAFifoAfterTheWalkIsRefusedAtOnce) {
    DriveTree tree;
    const std::string folder = tree.Root + "/collection";
    fs::create_directories(folder);
    for (const char* name : {"Cart.gb", "Cart.zip", "Other.gb", "Other.sav"})
        WriteHostFile(folder + "/" + name, MakeCartImage("CART", 3));
    std::vector<Candidate> found;
    std::string message;
    ASSERT_TRUE(CollectCandidates({folder}, "", found, message)) << message;
    ASSERT_EQ(found.size(), 4u);
    for (const char* name : {"Cart.gb", "Cart.zip", "Other.sav"}) {
        fs::remove(folder + "/" + name);
        ASSERT_EQ(mkfifo((folder + "/" + name).c_str(), 0644), 0);
    }
    const std::map<std::string, std::string> problems = {
        {"Cart.gb", "not a regular file (a FIFO)"},
        {"Cart.zip", "not a regular file (a FIFO)"},
        {"Other.gb", "save Other.sav: not a regular file (a FIFO)"},  // its save is refused, so it is too
        {"Other.sav", "a save without an image of its name"},  // a save alone is not read
    };
    for (const Candidate& c : found) {
        std::set<std::string> used;
        auto load = std::async(std::launch::async, [&] { return LoadCandidate(c, used); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << c.Shown << " waits on its FIFO";
            // A writer lets the open go on.
            for (const char* name : {"Cart.gb", "Cart.zip", "Other.sav"})
                close(open((folder + "/" + name).c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_EQ(load.get().Problem, problems.at(c.Shown)) << c.Shown;
    }
}

}  // namespace
