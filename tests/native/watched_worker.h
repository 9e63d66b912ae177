// The update worker on a thread of its own, serving a given number of requests
// while the test's thread watches it: a worker that stops making progress
// fails the test with what it was waiting for, instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "arrival/arrival.h"

class WatchedWorker {
public:
    WatchedWorker(ServiceContext& context, int requests) : context_(context), requests_(requests) {
        thread_ = std::thread([this] {
            for (int i = 0; i < requests_.load(); ++i) {
                serveNextRequest(context_);
                served_.fetch_add(1, std::memory_order_relaxed);
            }
            finished_.set_value();
        });
    }
    WatchedWorker(const WatchedWorker&) = delete;
    WatchedWorker& operator=(const WatchedWorker&) = delete;
    ~WatchedWorker() {
        if (thread_.joinable()) finish(std::chrono::seconds(10));
    }

    // Returns once every request is served and the thread has ended. A worker
    // that serves nothing for `stall` fails the test; it is then handed the
    // requests it still waits for, so its thread ends and can be joined.
    void finish(std::chrono::seconds stall) {
        int progress = served_.load(std::memory_order_relaxed);
        while (done_.wait_for(stall) != std::future_status::ready) {
            int now = served_.load(std::memory_order_relaxed);
            if (now != progress) {
                progress = now;
                continue;
            }
            ADD_FAILURE() << "the worker waited " << stall.count() << " s for request " << now + 1 << " of "
                          << requests_.load() << " with " << queued() << " queued (a lost arrival or wake-up)";
            release(requests_.load() - now);
            if (done_.wait_for(stall) != std::future_status::ready) {
                // Stuck inside a run: the thread cannot be joined, so end here.
                std::fprintf(stderr, "the worker is stuck in request %d of %d\n", now + 1, requests_.load());
                std::abort();
            }
            break;
        }
        thread_.join();
    }

    int served() const { return served_.load(std::memory_order_relaxed); }

    // Changes the number of requests to serve, for a test that learns it as it
    // goes: call it while the worker waits for a request it is then to serve.
    void expectRequests(int requests) { requests_.store(requests); }

    // Waits until `count` requests are served; false when `timeout` passes first.
    bool waitUntilServed(int count, std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (served() < count) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

private:
    std::size_t queued() {
        std::lock_guard<std::mutex> lock(context_.queueLock);
        return context_.updateQueue.size();
    }
    void release(int requests) {
        std::lock_guard<std::mutex> lock(context_.queueLock);
        for (int i = 0; i < requests; ++i)
            context_.updateQueue.push_back({context_.deviceName, false, kDeviceInterfaceClass, &context_});
        context_.queueSignal.notify_all();
    }

    ServiceContext& context_;
    std::atomic<int> requests_;
    std::atomic<int> served_{0};
    std::promise<void> finished_;
    std::future<void> done_ = finished_.get_future();
    std::thread thread_;
};
