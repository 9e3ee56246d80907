// Timed sequences: deadlines without drift, ending by deactivation, destruction and exceptions.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/World.h"
#include "support/WorldStepper.h"

namespace sk {
namespace {

// Drives coroutine sequences by stepping a world with chosen frame lengths, then reads what the
// components recorded and how many sequences still run. The ticker launches its sequence from
// Start, so nothing begins until the first step, and each resume notes the frame and the game
// time. The tests cover deadlines, scaled and real time, nesting, and the ways a sequence ends: by
// returning, by an exception, by its object being deactivated or destroyed, or by being stopped.
class Ticker : public Component {
public:
    std::vector<int64_t> frames;  // frame of each tick
    std::vector<double> times;
    double period = 1.0;
    int ticks = 1000;
    bool real = false;
    Sequence Tick() {
        for (int i = 0; i < ticks; ++i) {
            if (real)
                co_await realSeconds(period);
            else
                co_await seconds(period);
            frames.push_back(time().frameCount);
            times.push_back(time().time);
        }
    }
    void Start() override { startSequence(Tick(), "tick"); }
};

TEST(SequenceTiming, WaitsAreDeadlinesAndDoNotDrift) {
    struct Case {
        float dt;
        double period;
    };
    // 0.03 does not divide 1.0: each tick lands on the first frame at or after its deadline,
    // and the error never accumulates.
    for (Case c : {Case{0.02f, 1.0}, Case{0.03f, 1.0}, Case{0.016f, 0.1}}) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " period " << c.period);
        World w;
        auto* t = w.createObject("t")->AddComponent<Ticker>();
        t->period = c.period;
        w.step(c.dt);  // Start at time dt
        double start = w.time().time;
        // Enough frames for 20 periods and two more; only 19 ticks are demanded, which leaves room
        // for rounding.
        test::stepFrames(w, static_cast<int>(20 * c.period / c.dt) + 2, c.dt);
        ASSERT_GE(t->times.size(), 19u);
        for (size_t i = 0; i < t->times.size(); ++i) {
            // Deadlines count from the start, not from the previous tick. With dt 0.03 the first
            // tick is due at 1.03 and lands at 1.05, the second is due at 2.03 and lands at 2.04.
            // Waiting a full second from 1.05 would give 2.07, past the upper bound of 2.06.
            double deadline = start + c.period * static_cast<double>(i + 1);
            EXPECT_GE(t->times[i], deadline - 1e-4) << "tick " << i;
            EXPECT_LT(t->times[i], deadline + c.dt + 1e-4) << "tick " << i;
        }
    }
}

TEST(SequenceTiming, ScaledAndRealSecondsAndTheFirstStepRunsAtOnce) {
    World w;
    auto* scaled = w.createObject("s")->AddComponent<Ticker>();
    auto* real = w.createObject("r")->AddComponent<Ticker>();
    real->real = true;
    w.time().timeScale = 0.5f;
    // The first step only starts the sequences, so 100 of the 101 frames count toward the waits.
    test::stepFrames(w, 101, 0.02f);  // 2 real seconds = 1 scaled second
    EXPECT_EQ(scaled->times.size(), 1u);
    EXPECT_EQ(real->times.size(), 2u);

    struct Immediate : Component {
        int before = 0, after = 0;
        Sequence Run() {
            ++before;
            co_await nextFrame();
            ++after;
        }
    };
    auto* im = w.createObject("i")->AddComponent<Immediate>();
    im->startSequence(im->Run());
    EXPECT_EQ(im->before, 1);  // runs to its first wait when started
    EXPECT_EQ(im->after, 0);
    w.step(0.02f);
    EXPECT_EQ(im->after, 1);
}

TEST(SequenceEnding, DeactivationDestructionAndStopEndThemWhereTheyStand) {
    World w;
    GameObject* a = w.createObject("a");
    auto* ta = a->AddComponent<Ticker>();
    GameObject* b = w.createObject("b");
    auto* tb = b->AddComponent<Ticker>();
    GameObject* c = w.createObject("c");
    auto* tc = c->AddComponent<Ticker>();
    test::stepFrames(w, 60, 0.02f);
    // 60 frames make 1.2 s and the first tick is due near 1.02 s, so each ticker is now inside its
    // second wait.
    ASSERT_EQ(ta->times.size(), 1u);
    a->SetActive(false);
    w.destroy(b);
    tc->setEnabled(false);  // a disabled component keeps its sequences
    test::stepFrames(w, 100, 0.02f);
    EXPECT_EQ(ta->times.size(), 1u);
    // After 160 frames, 3.2 s, ticks have fallen due near 1.02, 2.02 and 3.02 s; the disabled
    // component missed none.
    EXPECT_EQ(tc->times.size(), 3u);
    a->SetActive(true);  // re-activation does not revive the old sequence (Start ran already)
    test::stepFrames(w, 100, 0.02f);
    EXPECT_EQ(ta->times.size(), 1u);
    // The one left belongs to c: a's ended on deactivation and b's went with its object.
    EXPECT_EQ(w.runningSequences(), 1u);
    (void)tb;
    tc->stopAllSequences();
    EXPECT_EQ(w.runningSequences(), 0u);
}

TEST(SequenceEnding, AnExceptionEndsOnlyThatSequenceAndIsLogged) {
    World w;
    struct Thrower : Component {
        int steps = 0;
        Sequence Bad() {
            // The wait moves the throw into a later resume, inside a world step, and out of the
            // call that starts the sequence.
            co_await seconds(0.1);
            throw std::runtime_error("boom in the respawn");
        }
        Sequence Good() {
            while (true) {
                co_await nextFrame();
                ++steps;
            }
        }
        void Start() override {
            startSequence(Bad(), "bad");
            startSequence(Good(), "good");
        }
    };
    auto* t = w.createObject("t")->AddComponent<Thrower>();
    test::stepFrames(w, 20, 0.02f);
    EXPECT_TRUE(w.log().contains("sequence bad ended by an exception: boom in the respawn", LogLevel::Error));
    EXPECT_EQ(w.runningSequences(), 1u);
    // The first step brings the loop to its first wait, and the other 19 resume it once each.
    EXPECT_GE(t->steps, 19);
}

TEST(SequenceNesting, WaitingForAnotherSequenceAndUntil) {
    World w;
    struct Nest : Component {
        std::vector<std::string> log;
        bool flag = false;
        Sequence Inner() {
            log.push_back("inner-start");
            co_await seconds(0.5);
            log.push_back("inner-end");
        }
        Sequence Outer() {
            log.push_back("outer-start");
            // The inner sequence runs at once up to its own first wait, so both start lines are
            // logged within a single step.
            co_await Inner();
            log.push_back("after-inner");
            co_await until([this] { return flag; });
            log.push_back("after-until");
        }
        void Start() override { startSequence(Outer()); }
    };
    auto* n = w.createObject("n")->AddComponent<Nest>();
    w.step(0.02f);
    EXPECT_EQ(n->log, (std::vector<std::string>{"outer-start", "inner-start"}));
    // 26 frames are 0.52 s, just past the inner wait of 0.5 s.
    test::stepFrames(w, 26, 0.02f);
    EXPECT_EQ(n->log.back(), "after-inner");
    // The flag is still false, so ten more frames must not move the outer sequence on.
    test::stepFrames(w, 10, 0.02f);
    EXPECT_EQ(n->log.back(), "after-inner");
    n->flag = true;
    // One step is enough once the flag is set; the outer sequence then returns and the running
    // count drops to zero.
    w.step(0.02f);
    EXPECT_EQ(n->log.back(), "after-until");
    EXPECT_EQ(w.runningSequences(), 0u);
}

TEST(SequenceEnding, ASequenceThatHidesItsOwnObjectStopsAtItsNextWait) {
    World w;
    struct SelfHider : Component {
        int after = 0;
        Sequence Run() {
            co_await nextFrame();
            gameObject()->SetActive(false);
            ++after;  // still runs: the sequence ends at its next wait
            co_await nextFrame();
            ++after;
        }
        void Start() override { startSequence(Run()); }
    };
    auto* s = w.createObject("s")->AddComponent<SelfHider>();
    test::stepFrames(w, 5, 0.02f);
    // This would be 2 if the wait after hiding were ever resumed.
    EXPECT_EQ(s->after, 1);
    EXPECT_EQ(w.runningSequences(), 0u);
}

}  // namespace
}  // namespace sk
