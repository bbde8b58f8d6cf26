// The Windows sound device of the call ring: MCI command strings through mciSendStringW, each
// play step on a short-lived detached thread of its own. Plain Win32, so that it compiles with
// the MinGW-w64 check (whose default thread model has no std::thread or std::mutex).

#include "host/sound_device.h"

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <utility>

namespace host {
namespace {

// The module path buffer; a path that fills it is taken as unreadable.
constexpr DWORD kModulePathChars = 260;

const wchar_t *aliasName(SoundAlias alias) { return alias == SoundAlias::Ring ? L"tolvar_ring" : L"tolvar_blip"; }

MCIERROR send(const std::wstring &command) { return mciSendStringW(command.c_str(), nullptr, 0, nullptr); }

bool endsWith(const std::wstring &text, const std::wstring &suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Sends the MCI commands; holds no state, so every play thread can use an instance of its own.
class MciCommands : public SoundDevice {
public:
    bool post(std::function<void(SoundDevice &)>) override { return false; }
    void close(SoundAlias alias) override { send(std::wstring(L"close ") + aliasName(alias)); }
    bool open(SoundAlias alias, const std::filesystem::path &path) override {
        const std::wstring file = path.wstring();
        const std::wstring quoted = L"open \"" + file + L"\"";
        if (send(quoted + L" alias " + aliasName(alias)) == 0) return true;
        const wchar_t *type = endsWith(file, L".wav") ? L"waveaudio" : L"mpegvideo";
        return send(quoted + L" type " + type + L" alias " + aliasName(alias)) == 0;
    }
    void play(SoundAlias alias, bool loop) override {
        send(std::wstring(L"play ") + aliasName(alias) + (loop ? L" repeat" : L""));
    }
};

// Lets the detached play threads take turns; shared by them and the device, it lives as long
// as the last of them.
struct StepTurn {
    SRWLOCK lock = SRWLOCK_INIT;
};

struct PlayThread {
    std::shared_ptr<StepTurn> turn;
    std::function<void(SoundDevice &)> step;
};

DWORD WINAPI runPlayThread(LPVOID parameter) {
    auto *work = static_cast<PlayThread *>(parameter);
    {
        AcquireSRWLockExclusive(&work->turn->lock);
        MciCommands commands;
        try {
            work->step(commands);
        } catch (...) {
            // A failed step plays nothing; the request was answered long ago.
        }
        ReleaseSRWLockExclusive(&work->turn->lock);
    }
    delete work;
    return 0;
}

class MciSoundDevice : public MciCommands {
public:
    bool post(std::function<void(SoundDevice &)> step) override {
        auto *work = new PlayThread{_turn, std::move(step)};
        HANDLE thread = CreateThread(nullptr, 0, &runPlayThread, work, 0, nullptr);
        if (!thread) {
            delete work;
            return false;
        }
        CloseHandle(thread);
        return true;
    }

private:
    std::shared_ptr<StepTurn> _turn = std::make_shared<StepTurn>();
};

}  // namespace

std::shared_ptr<SoundDevice> makeSoundDevice() { return std::make_shared<MciSoundDevice>(); }

std::filesystem::path soundFolder() {
    wchar_t buffer[kModulePathChars];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, kModulePathChars);
    if (length == 0 || length >= kModulePathChars) return {};
    const std::wstring module(buffer, length);
    const std::size_t cut = module.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return {};
    return std::filesystem::path(module.substr(0, cut) + L"\\data\\assets\\sounds");
}

}  // namespace host
