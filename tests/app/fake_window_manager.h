/*
 * Takes the place of the platform's window manager in tests and acts on no real window. Requests
 * that act on the window go through record, which appends a fixed name to calls, and a test
 * compares that list to check which requests came and in what order. The queries answer from size
 * and maximized, which a test can set beforehand.
 */
#pragma once
// A window manager that records what it is asked and can fail its maximise and restore requests.

#include "platform/window_manager/window_manager.h"

#include <QStringList>

#include <stdexcept>

class FakeWindowManager : public platform::WindowManager {
public:
    QStringList calls;
    QSize size{1200, 800};
    bool maximized = false;
    bool failToggle = false;
    std::optional<platform::WindowOptions> options;
    std::function<QCoro::Task<>()> ready;

    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> waitUntilReadyToShow(platform::WindowOptions o, std::function<QCoro::Task<>()> r) override {
        options = std::move(o);
        // Only kept, not run: a test that needs the callback has to call ready itself.
        ready = std::move(r);
        co_return;
    }
    QCoro::Task<> show() override { return record("show"); }
    QCoro::Task<> focus() override { return record("focus"); }
    QCoro::Task<> maximize() override {
        // Thrown from a plain function before any task exists, so the caller gets it at the call,
        // with maximized and calls unchanged.
        if (failToggle) throw std::runtime_error("refused");
        maximized = true;
        return record("maximize");
    }
    QCoro::Task<> unmaximize() override {
        if (failToggle) throw std::runtime_error("refused");
        maximized = false;
        return record("unmaximize");
    }
    QCoro::Task<> minimize() override { return record("minimize"); }
    QCoro::Task<> close() override { return record("close"); }
    QCoro::Task<> startDragging() override { return record("startDragging"); }
    QCoro::Task<> startResizing(Qt::Edges) override { return record("startResizing"); }
    QCoro::Task<> setFullScreen(bool on) override { return record(on ? "fullScreen:on" : "fullScreen:off"); }
    QCoro::Task<bool> isMaximized() override { co_return maximized; }
    QCoro::Task<QSize> getSize() override { co_return size; }
    QCoro::Task<> hide() override { return record("hide"); }
    QCoro::Task<> setAsFrameless() override { return record("frameless"); }

private:
    QCoro::Task<> record(const char *what) {
        calls << QLatin1String(what);
        co_return;
    }
};
