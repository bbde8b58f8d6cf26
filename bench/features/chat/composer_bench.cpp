// One keystroke into a 10,000-character draft in the mounted composer (the field's edit, the
// draft setter, mention detection and the composer's refresh on the state's notification) against
// one keystroke into a bare QPlainTextEdit holding the same text at the same width, so both lay
// out the same lines. Each iteration types a letter and deletes it again, so the text does not
// grow.
// And one keystroke into the composer of the whole signed-in window (200 chats in the list, a
// chat of 2,000 messages open, a short draft), with the events it posts and the frame it paints,
// against the same keystroke and frame of a bare QPlainTextEdit window as wide as the field and
// in its font. The whole-state notifications per keystroke are counted (none is expected: the
// draft stays non-blank), and each time is split into the key events and the frame after them.

#include "app/app_state_provider.h"
#include "features/chat/composer/composer.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "tolvar_app.h"
#include "util/selectable_editable_text.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <benchmark/benchmark.h>

namespace composer_bench {

namespace {

QString longDraft() {
    QString text;
    while (text.size() < 10'000) text += QStringLiteral("Слово word @name, ещё немного текста. ");
    return text.left(10'000);
}

void typeAndErase(QWidget *editor) {
    QTest::keyClick(editor, Qt::Key_A);
    QTest::keyClick(editor, Qt::Key_Backspace);
}

struct Mounted {
    Mounted() {
        app.settings.reduceMotion = true;
        Chat chat;
        chat.id = QStringLiteral("g");
        chat.group = true;
        chat.kind = QStringLiteral("group");
        app.chats = {chat};
        app.active(QStringLiteral("g"));
        app.setDraft(longDraft());
        window.resize(900, 700);
        composer = new Composer(app, &window);
        composer->setGeometry(0, 200, 900, 500);
        window.show();
        QApplication::processEvents();
    }
    AppState app;
    QWidget window;
    Composer *composer = nullptr;
};

void BM_KeystrokeIntoTheComposer(benchmark::State &state) {
    Mounted m;
    QPlainTextEdit *editor = m.composer->field()->plainEditor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    for (auto _ : state) typeAndErase(editor);
    state.counters["chars"] = double(m.app.openChat.draftText.size());
    state.counters["width"] = editor->width();
}
BENCHMARK(BM_KeystrokeIntoTheComposer)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeIntoABarePlainTextEdit(benchmark::State &state) {
    int width = 0;
    {
        Mounted m;
        width = m.composer->field()->plainEditor()->width();
    }
    QPlainTextEdit edit;
    edit.resize(width, 300);
    edit.setPlainText(longDraft());
    edit.show();
    QApplication::processEvents();
    edit.setFocus();
    edit.moveCursor(QTextCursor::End);
    for (auto _ : state) typeAndErase(&edit);
    state.counters["width"] = width;
}
BENCHMARK(BM_KeystrokeIntoABarePlainTextEdit)->Unit(benchmark::kMicrosecond);

// ---- the whole window ----------------------------------------------------------------------------

const QString kWindowDraft = QStringLiteral("Привет! Посмотри, пожалуйста, ");

QList<Message> groupTimeline(int n) {
    const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).toSecsSinceEpoch();
    QList<Message> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        Message m;
        m.id = QStringLiteral("m%1").arg(i);
        m.out = i % 3 == 0;
        m.seq = i + 1;
        m.timeUnix = start + qint64(i) * 97;
        m.time = QStringLiteral("12:34");
        if (!m.out) {
            m.sender = QStringLiteral("Участник %1").arg(i % 5);
            m.senderId = QStringLiteral("u%1").arg(i % 5);
        }
        m.text = i % 4 == 0 ? QStringLiteral("ок %1").arg(i) : QStringLiteral("Короткая строка номер %1").arg(i);
        rows << m;
    }
    return rows;
}

// A signed-in window at 1280 x 800: 200 chats in the list, "c0" (a group of 2,000 messages) open.
struct SignedInWindow {
    SignedInWindow() {
        provider = new AppStateProvider([](QObject *owner) { return new AppState(owner); });
        app = new TolvarApp(provider);
        provider->setChild(app);
        AppState &s = *provider->state();
        s.settings.reduceMotion = true;
        s.auth().user =
            AuthUser{.id = QStringLiteral("me"), .name = QStringLiteral("Я"), .initials = QStringLiteral("Я")};
        s.sync.chatsLoaded = true;
        for (int i = 0; i < 200; ++i) {
            Chat c;
            c.id = QStringLiteral("c%1").arg(i);
            c.name = QStringLiteral("Чат номер %1").arg(i);
            c.txt = QStringLiteral("Ч");
            c.prev = QStringLiteral("Последнее сообщение этого чата, достаточно длинное, чтобы его обрезать");
            c.time = QStringLiteral("12:34");
            c.unread = i % 7;
            if (i == 0) {
                c.group = true;
                c.kind = QStringLiteral("group");
            }
            s.chats << c;
        }
        s._bumpChats();
        s.sync.historyLoaded.insert(QStringLiteral("c0"));
        s.msgs[QStringLiteral("c0")] = groupTimeline(2000);
        s.auth().status = AuthStatus::signedIn;
        s.notify();
        provider->resize(1280, 800);
        provider->show();
        provider->activateWindow();
        settle();
        s.openChatWith(QStringLiteral("c0"));
        settle();
        s.setDraft(kWindowDraft);
        settle();
        field = provider->findChild<Composer *>()->field();
        editor = field->plainEditor();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        settle();
    }
    ~SignedInWindow() { delete provider; }
    static void settle() {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    }
    AppStateProvider *provider = nullptr;
    TolvarApp *app = nullptr;
    SelectableEditableText *field = nullptr;
    QPlainTextEdit *editor = nullptr;
};

// One letter typed and erased, then the events they posted (the frame among them) and the
// deletions they asked for, as a running event loop would handle them.
// The two halves of the run's keystrokes, in nanoseconds: the key events, then the frame.
struct Split {
    qint64 keysNs = 0;
    qint64 frameNs = 0;
    qint64 runs = 0;
    void report(benchmark::State &state) const {
        state.counters["keys_us"] = double(keysNs) / 1000.0 / double(std::max<qint64>(1, runs));
        state.counters["frame_us"] = double(frameNs) / 1000.0 / double(std::max<qint64>(1, runs));
    }
};

void keystrokeAndFrame(QWidget *editor, Split &split) {
    QElapsedTimer clock;
    clock.start();
    typeAndErase(editor);
    split.keysNs += clock.nsecsElapsed();
    clock.restart();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    split.frameNs += clock.nsecsElapsed();
    ++split.runs;
}

void BM_KeystrokeInTheSignedInWindow(benchmark::State &state) {
    SignedInWindow w;
    if (!w.editor->hasFocus() || w.provider->state()->openChat.draftText != kWindowDraft) {
        state.SkipWithError(w.editor->hasFocus() ? "the composer did not take the draft" : "the composer has no focus");
        return;
    }
    AppState &app = *w.provider->state();
    qint64 notifies = 0;
    QObject::connect(&app, &AppState::changed, &app, [&notifies] { ++notifies; });
    Split split;
    for (auto _ : state) keystrokeAndFrame(w.editor, split);
    split.report(state);
    state.counters["width"] = w.editor->width();
    // Whole-state notifications per keystroke (a letter and its erasure).
    state.counters["notifies"] = benchmark::Counter(double(notifies) / double(state.iterations()));
}
BENCHMARK(BM_KeystrokeInTheSignedInWindow)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeIntoABarePlainTextEditWindow(benchmark::State &state) {
    int width = 0;
    QFont font;
    {
        SignedInWindow w;
        width = w.editor->width();
        font = w.editor->font();
    }
    // The field's font, so that both shape the same glyphs.
    QPlainTextEdit edit;
    edit.setFont(font);
    edit.resize(width, 22);
    edit.setPlainText(kWindowDraft);
    edit.show();
    edit.activateWindow();
    SignedInWindow::settle();
    edit.setFocus();
    edit.moveCursor(QTextCursor::End);
    Split split;
    for (auto _ : state) keystrokeAndFrame(&edit, split);
    split.report(state);
    state.counters["width"] = width;
}
BENCHMARK(BM_KeystrokeIntoABarePlainTextEditWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace composer_bench
