// Opening addresses through a stub opener program (argument vector, no shell) and the quit request.
#include "platform/web/Application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/core/World.h"
#include "support/TempDir.h"

namespace sk {
namespace {

namespace fs = std::filesystem;

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stub writes how many arguments it got and each one on its own line.
        test::writeWholeFile(
            stub(), "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" +
                        record().string() + ".tmp\"\nmv \"" + record().string() + ".tmp\" \"" +
                        record().string() + "\"\n");
        ::chmod(stub().c_str(), 0700);
        app().setBrowserProgram(stub().string());
    }
    fs::path stub() const { return dir / "opener"; }
    fs::path record() const { return dir / "opened.txt"; }
    Application& app() { return world.system<Application>(); }

    // Steps frames until the stub has written its record (it runs on its own, beside the game).
    std::string waitForRecord() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(record()) && std::chrono::steady_clock::now() < deadline) {
            world.step(0.02f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return test::readWholeFile(record());
    }

    test::TempDir dir{"skirmish-app"};
    World world;
};

TEST_F(ApplicationTest, TheAddressReachesTheOpenerAsOneArgumentUntouched) {
    const std::string url =
        "https://example.com/more?a=1&b=$(touch " + (dir / "pwned").string() + ");`id` 'q' \"d\"|x";
    // The address has no blanks, so checkWebAddress lets it through; the shell characters must stay inert.
    const std::string compact = [&] {
        std::string s;
        for (char c : url)
            if (c != ' ') s += c;
        return s;
    }();
    ASSERT_TRUE(app().openURL(compact).ok());
    EXPECT_EQ(waitForRecord(), "1\n" + compact + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_EQ(app().openedAddresses(), std::vector<std::string>{compact});
}

TEST_F(ApplicationTest, AddressesThatAreNotWebPagesAreRefused) {
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "--help", "-h", "", "mailto:a@b.c",
                            "https://a b", "smb://host/share", "/usr/bin/xterm"}) {
        Status s = app().openURL(bad);
        EXPECT_FALSE(s.ok()) << bad;
    }
    world.step(0.02f);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(record())) << "the opener never ran";
    EXPECT_TRUE(app().openedAddresses().empty());
    EXPECT_TRUE(world.log().contains("not opening", LogLevel::Warning));
}

TEST_F(ApplicationTest, AMissingOpenerIsAnErrorNotACrash) {
    app().setBrowserProgram((dir / "no-such-opener").string());
    Status s = app().openURL("https://example.com/");
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find("cannot start"), std::string::npos);
}

TEST_F(ApplicationTest, QuitIsARequestTheFrontEndReads) {
    EXPECT_FALSE(app().quitRequested());
    app().quit();
    EXPECT_TRUE(app().quitRequested());
    EXPECT_TRUE(world.log().contains("quit requested"));
}

}  // namespace
}  // namespace sk
