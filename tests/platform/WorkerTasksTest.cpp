// The hand-out loop both systems share, over workers played by the test: each task is answered
// once, a worker that ends gives its task back as unfinished, a stopped run hands out nothing more.
#include "platform/PlatformInternal.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Platform;

// Worker w answers its first answers[w] tasks with "r<task>", then ends; a worker in refuse
// cannot be sent a task.
class ScriptedWorkers final : public WorkerChannels {
public:
    // refuse is padded with false up to the worker count, and every retire counter starts at zero.
    ScriptedWorkers(std::vector<int> answers, std::vector<bool> refuse = {})
        : m_answers(std::move(answers)), m_refuse(std::move(refuse)), retired(m_answers.size(), 0)
    {
        m_refuse.resize(m_answers.size(), false);
    }
    size_t Count() const override { return m_answers.size(); }
    bool SendTask(size_t worker, uint64_t task) override
    {
        // HandOutTasks must never send to a worker after retiring it.
        EXPECT_EQ(retired[worker], 0) << "a task for retired worker " << worker;
        // A refused send records nothing, so the task stays with the hand-out loop.
        if (m_refuse[worker]) return false;
        sent.push_back(task);
        m_pending.push_back({worker, task});
        return true;
    }
    void Retire(size_t worker) override { ++retired[worker]; }
    bool NextAnswer(const std::vector<bool>& busy, size_t& outWorker, bool& outFinished, std::string& outBytes) override
    {
        // Answers come back in the order tasks were sent; with none pending there is nothing left
        // to wait for.
        if (m_pending.empty()) return false;
        const auto [worker, task] = m_pending.front();
        m_pending.pop_front();
        EXPECT_TRUE(busy[worker]);
        outWorker = worker;
        // Post-decrement: answers[w] = 1 finishes the first task (1 > 0) and leaves 0, so the next
        // answer says unfinished and the worker ends.
        outFinished = m_answers[worker]-- > 0;
        outBytes.clear();
        if (outFinished) outBytes.append("r").append(std::to_string(task));
        return true;
    }

    std::vector<uint64_t> sent;
    std::vector<int> m_answers;
    std::vector<bool> m_refuse;
    std::vector<int> retired;

private:
    std::deque<std::pair<size_t, uint64_t>> m_pending;
};

// What onResult received for one task.
struct Reported {
    bool finished;
    std::string bytes;
    bool operator==(const Reported&) const = default;
};

TEST(WorkerTasks, EveryTaskIsReportedOnceAndEveryWorkerRetired)
{
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::vector<bool> refuse;
        size_t tasks;
        size_t stopAfter; // onResult says stop at this many reports
        std::map<size_t, Reported> expected;
        std::vector<uint64_t> sent;
    };
    // Trace of "both end": worker 0 takes task 0 and worker 1 takes task 1. Task 0 finishes, so
    // task 2 goes to worker 0. Worker 1 answers task 1 unfinished and ends, then worker 0 answers
    // task 2 unfinished and ends. Tasks 3 and 4 are reported unfinished without ever being sent.
    // In the stop row the second report stops the run, yet task 2, already sent, is still
    // reported.
    const Case cases[] = {
        {"all answer", {9, 9}, {}, 4, 99,
         {{0, {true, "r0"}}, {1, {true, "r1"}}, {2, {true, "r2"}}, {3, {true, "r3"}}}, {0, 1, 2, 3}},
        {"second worker ends at once", {9, 0}, {}, 4, 99,
         {{0, {true, "r0"}}, {1, {false, ""}}, {2, {true, "r2"}}, {3, {true, "r3"}}}, {0, 1, 2, 3}},
        {"both end: the rest are not finished", {1, 0}, {}, 5, 99,
         {{0, {true, "r0"}}, {1, {false, ""}}, {2, {false, ""}}, {3, {false, ""}}, {4, {false, ""}}}, {0, 1, 2}},
        {"a worker that takes no task is left out", {9, 9}, {true, false}, 3, 99,
         {{0, {true, "r0"}}, {1, {true, "r1"}}, {2, {true, "r2"}}}, {0, 1, 2}},
        {"stopped after the second report: nothing more is handed out", {9, 9}, {}, 6, 2,
         {{0, {true, "r0"}}, {1, {true, "r1"}}, {2, {true, "r2"}}}, {0, 1, 2}},
        {"more workers than tasks", {9, 9, 9}, {}, 1, 99, {{0, {true, "r0"}}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWorkers workers(c.answers, c.refuse);
        std::map<size_t, Reported> reported;
        size_t reports = 0;
        HandOutTasks(workers, c.tasks, [&](size_t task, bool finished, const std::string& bytes) {
            EXPECT_FALSE(reported.count(task)) << "task " << task << " reported twice";
            reported[task] = {finished, bytes};
            // Returning false asks the loop to stop once the reports reach stopAfter.
            return ++reports < c.stopAfter;
        });
        EXPECT_EQ(reported, c.expected);
        EXPECT_EQ(workers.sent, c.sent);
        // Every worker must be retired, including one that refused its task and one that was never
        // used.
        for (size_t w = 0; w < workers.retired.size(); ++w) EXPECT_GE(workers.retired[w], 1) << "worker " << w;
    }
}

// What a worker and the parent say to each other: task numbers in, length and bytes out.
TEST(WorkerTasks, ServedAnswersReadBackWhole)
{
    std::string toWorker, toParent;
    // Task numbers go to the worker as raw 8-byte values; task 5 comes after the end marker and
    // must never be read.
    for (uint64_t task : {uint64_t{2}, uint64_t{0}, kNoMoreTasks, uint64_t{5}})
        toWorker.append(reinterpret_cast<const char*>(&task), sizeof task);
    size_t readAt = 0;
    // Builds a reader over from, starting at at; it fails and takes nothing when fewer than size
    // bytes remain.
    auto readFrom = [](const std::string& from, size_t& at) {
        return [&from, &at](void* data, size_t size) {
            if (from.size() - at < size) return false;
            from.copy(static_cast<char*>(data), size, at);
            at += size;
            return true;
        };
    };
    ServeTasks(readFrom(toWorker, readAt),
               [&](const void* data, size_t size) {
                   toParent.append(static_cast<const char*>(data), size);
                   return true;
               },
               [](size_t task) { return std::string(task, 'x'); });
    EXPECT_EQ(readAt, 3 * sizeof(uint64_t)) << "the worker stops at the end marker";
    size_t at = 0;
    std::string answer;
    ASSERT_TRUE(ReadAnswer(readFrom(toParent, at), answer));
    EXPECT_EQ(answer, "xx");
    ASSERT_TRUE(ReadAnswer(readFrom(toParent, at), answer));
    EXPECT_EQ(answer, "");
    EXPECT_FALSE(ReadAnswer(readFrom(toParent, at), answer)) << "no third answer";
    // An answer cut short is not finished.
    const std::string cut = toParent.substr(0, sizeof(uint64_t) + 1);
    at = 0;
    EXPECT_FALSE(ReadAnswer(readFrom(cut, at), answer));
}

} // namespace
