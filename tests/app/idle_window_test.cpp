// The window at rest, offscreen: signed in with a chat open and no focused field, nothing ticks
// faster than once a second and nothing is painted; on the sign-in card only the decorations
// that loop by design (the wavy name underline, the typed hint) run, and they repaint only their
// own boxes.

#include "app/app_state_provider.h"
#include "features/auth/auth_decorations.h"
#include "features/auth/auth_fields.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/ui_test.h"
#include "tolvar_app.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

namespace idle_window_test {

namespace {

using namespace std::chrono_literals;
using testing_support::pump;

// Counts the UI thread's timer events per (receiver, timer) and where widgets paint, for as long
// as it lives.
class RestProbe : public QObject {
public:
    RestProbe() { QCoreApplication::instance()->installEventFilter(this); }
    ~RestProbe() override { QCoreApplication::instance()->removeEventFilter(this); }

    struct Ticker {
        QString what;
        int events = 0;
    };
    /// Timers that fired more than `most` times.
    QList<Ticker> busierThan(int most) const {
        QList<Ticker> out;
        for (const Ticker &t : _timers)
            if (t.events > most) out << t;
        return out;
    }
    /// The painted area of every widget, in window coordinates.
    const QRegion &painted() const { return _painted; }
    /// The widgets that painted anything outside `allowed`, with where they painted.
    std::string paintedOutside(const QRegion &allowed) const {
        std::string out;
        for (auto it = _paintedBy.cbegin(); it != _paintedBy.cend(); ++it) {
            const QRect r = it.value().subtracted(allowed).boundingRect();
            if (r.isEmpty()) continue;
            out += it.key().toStdString() + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                   std::to_string(r.width()) + "x" + std::to_string(r.height()) + "\n";
        }
        return out;
    }
    /// The widgets but `except` that painted inside `area` (in window coordinates).
    std::string paintedWithin(const QRect &area, const QWidget *except) const {
        std::string out;
        for (auto it = _regionOf.cbegin(); it != _regionOf.cend(); ++it)
            if (it.key() != except && it.value().intersects(area))
                out += describe(const_cast<QObject *>(it.key())).toStdString() + "\n";
        return out;
    }
    int paints() const { return _paints; }
    /// The paint events `widget` itself had.
    int paintsOf(const QWidget *widget) const { return _paintsOf.value(widget); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Timer) {
            const int id = static_cast<QTimerEvent *>(event)->timerId();
            Ticker &t = _timers[{watched, id}];
            if (t.what.isEmpty()) t.what = describe(watched);
            ++t.events;
        } else if (event->type() == QEvent::Paint) {
            if (auto *widget = qobject_cast<QWidget *>(watched)) {
                ++_paints;
                ++_paintsOf[widget];
                const QRect rect = static_cast<QPaintEvent *>(event)->rect();
                const QRect inWindow(widget->mapTo(widget->window(), rect.topLeft()), rect.size());
                _painted += inWindow;
                _paintedBy[describe(widget)] += inWindow;
                _regionOf[widget] += inWindow;
            }
        }
        return false;
    }

private:
    static QString describe(QObject *object) {
        QStringList chain;
        for (QObject *o = object; o && chain.size() < 5; o = o->parent()) {
            QString part = QString::fromLatin1(o->metaObject()->className());
            if (!o->objectName().isEmpty()) part += '(' + o->objectName() + ')';
            if (auto *timer = qobject_cast<QTimer *>(o)) part += QStringLiteral("[%1 ms]").arg(timer->interval());
            chain << part;
        }
        return chain.join(QStringLiteral(" < "));
    }

    QHash<std::pair<QObject *, int>, Ticker> _timers;
    QRegion _painted;
    QHash<QString, QRegion> _paintedBy;
    int _paints = 0;
    QHash<const QObject *, int> _paintsOf;
    QHash<const QObject *, QRegion> _regionOf;
};

std::string listed(const QList<RestProbe::Ticker> &tickers) {
    std::string out;
    for (const RestProbe::Ticker &t : tickers) out += std::to_string(t.events) + "x " + t.what.toStdString() + "\n";
    return out;
}

class IdleWindow : public ::testing::Test {
protected:
    IdleWindow() {
        provider = new AppStateProvider([](QObject *owner) { return new AppState(owner); });
        app = new TolvarApp(provider);
        provider->setChild(app);
        state = provider->state();
        provider->resize(1280, 800);
        provider->show();
    }
    ~IdleWindow() override { delete provider; }

    void signInWithAChatOpen() {
        QList<Chat> chats;
        for (int i = 0; i < 6; ++i) {
            Chat chat;
            chat.id = QStringLiteral("c%1").arg(i);
            chat.name = QStringLiteral("Chat %1").arg(i);
            chats << chat;
            QList<Message> messages;
            for (int m = 0; m < 30; ++m) {
                Message message;
                message.id = QStringLiteral("%1-m%2").arg(chat.id).arg(m);
                message.out = m % 3 == 0;
                message.text = QStringLiteral("message %1").arg(m);
                message.timeUnix = 1'709'640'000 + m * 60;
                message.time = QStringLiteral("12:00");
                message.seq = 1;
                messages << message;
            }
            state->msgs[chat.id] = messages;
            state->sync.historyLoaded.insert(chat.id);
        }
        state->chats = chats;
        state->auth().user = AuthUser{};
        state->auth().status = AuthStatus::signedIn;
        state->notify();
        pump(100ms);
        state->openChat.activeChatId = QStringLiteral("c2");
        state->notify();
    }

    /// Lets the entrances and cross-fades end, drops the focus, then watches for `span`.
    std::unique_ptr<RestProbe> watchAtRest(std::chrono::milliseconds span) {
        pump(1500ms);
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        pump(300ms);
        auto probe = std::make_unique<RestProbe>();
        pump(span);
        return probe;
    }

    AppStateProvider *provider;
    TolvarApp *app;
    AppState *state;
};

TEST_F(IdleWindow, SignedInWithAChatOpenNothingTicksOrPaints) {
    signInWithAChatOpen();
    ASSERT_EQ(app->authRoot()->content()->current()->objectName(), "TolvarShell");
    const auto probe = watchAtRest(3s);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    // A timer of a second fires three times in three seconds; anything more is faster.
    EXPECT_EQ(listed(probe->busierThan(3)), "");
    EXPECT_EQ(probe->paints(), 0) << "painted " << probe->painted().boundingRect().width() << "x"
                                  << probe->painted().boundingRect().height();
}

TEST_F(IdleWindow, TheSignInCardRepaintsOnlyItsLoopingDecorations) {
    state->auth().status = AuthStatus::signedOut;
    state->notify();
    TolvarUnderline *underline = nullptr;
    testing_support::waitUntil([&] {
        for (QWidget *w : app->findChildren<QWidget *>())
            if (auto *u = dynamic_cast<TolvarUnderline *>(w); u && u->isVisible()) underline = u;
        return underline != nullptr;
    });
    ASSERT_TRUE(underline) << "the welcome heading shows the product name";
    // The card settles before its rest is watched: the step's entrance (slide and fade) ends and
    // the address field takes the focus, which repaints it and its caption once; on a busy
    // machine both can still be on their way when the heading first shows.
    testing_support::waitUntil([] { return QApplication::focusWidget() != nullptr; });
    pump(100ms);
    testing_support::waitUntil([&] {
        for (QAbstractAnimation *a : app->findChildren<QAbstractAnimation *>())
            if (a->state() == QAbstractAnimation::Running && a->loopCount() != -1) return false;
        return true;
    });
    // Nothing moves any more: a step that still grows or shrinks (an error line, a caption, a
    // picture that arrives late) re-centres the form and repaints every part of it once.
    QList<QRect> placed;
    testing_support::waitUntil([&] {
        QList<QRect> now;
        for (QWidget *w : app->findChildren<QWidget *>())
            if (w->isVisible()) now << QRect(w->mapTo(w->window(), QPoint()), w->size());
        const bool settled = now == placed;
        placed = now;
        if (!settled) pump(250ms);
        return settled;
    });
    const auto probe = watchAtRest(1500ms);

    // Every repaint lies in the band the wave moves in, under the name, or in a field whose hint
    // types itself out. When a wave frame and a typed character fall into one frame of a busy
    // machine, the window paints both as the one box around them: the box is the bound.
    const QPoint origin = underline->mapTo(underline->window(), QPoint());
    const int bandTop = underline->textSize().height() - 4;
    QRegion loops(QRect(origin + QPoint(0, bandTop), QSize(underline->width(), underline->height() - bandTop)));
    for (QWidget *w : app->findChildren<QWidget *>())
        if (dynamic_cast<signin::HintedField *>(w) && w->isVisible())
            loops += QRect(w->mapTo(w->window(), QPoint()), w->size());
    EXPECT_GT(probe->paints(), 0) << "the underline moves";
    EXPECT_EQ(probe->paintedOutside(loops.boundingRect()), "");
    // A frame of the wave paints its own band and nothing beneath it: not the name, not the
    // card's boxes, not the backdrop; 20 frames a second, each woken by its own tick.
    const QWidget *wave = underline->findChild<QWidget *>(QStringLiteral("TolvarUnderlineWave"));
    ASSERT_TRUE(wave);
    EXPECT_GT(probe->paintsOf(wave), 10);
    EXPECT_LE(probe->paintsOf(wave), 24 * 3 / 2) << "frames of the wave in 1.5 s";
    EXPECT_EQ(listed(probe->busierThan(24 * 3 / 2)), "") << "nothing ticks faster than the wave draws";
    EXPECT_EQ(probe->paintedWithin(QRect(wave->mapTo(wave->window(), QPoint()), wave->size()), wave), "");

    // Under a page over the whole card (a news article, a sheet), the loops stop; when it goes,
    // the card is painted again and they go on.
    {
        auto *page = new QWidget(provider);
        page->setAutoFillBackground(true);
        page->setGeometry(provider->rect());
        page->show();
        page->raise();
        pump(200ms);
        RestProbe covered;
        pump(1s);
        EXPECT_EQ(listed(covered.busierThan(1)), "");
        EXPECT_EQ(covered.paints(), 0);
        delete page;
        pump(100ms);
        RestProbe uncovered;
        pump(500ms);
        EXPECT_GT(uncovered.paints(), 3) << "the underline moves again";
    }

    // Hidden, the card's loops stop.
    app->authRoot()->content()->hide();
    pump(100ms);
    RestProbe hidden;
    pump(1s);
    EXPECT_EQ(listed(hidden.busierThan(1)), "");

    // A focused field shows its caret, not the hint: its typewriter waits for the focus to leave.
    app->authRoot()->content()->show();
    signin::HintedField *field = nullptr;
    for (QWidget *w : app->findChildren<QWidget *>())
        if (auto *f = dynamic_cast<signin::HintedField *>(w); f && f->isVisible()) field = f;
    ASSERT_TRUE(field);
    field->editor()->setFocus();
    pump(100ms);
    RestProbe focused;
    pump(1s);
    QList<RestProbe::Ticker> timers;
    for (const RestProbe::Ticker &t : focused.busierThan(1))
        if (t.what.startsWith(QLatin1String("QTimer"))) timers << t;
    EXPECT_EQ(listed(timers), "");
}

}  // namespace

}  // namespace idle_window_test
