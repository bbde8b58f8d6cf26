// Gallery views of the in-chat search bar (idle, waiting, a counter with more to come, no
// matches, the retry, a preview of a match beyond the loaded history) and of the date calendar
// (a month with pictures and the today ring, the month wheel, a selected band, the delete
// confirmation) over the conversation pane; each in both themes.

#include "gallery.h"

#include "src/features/chat/pane/chat_panel.h"
#include "src/features/chat/search/date_calendar.h"
#include "src/models/account.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace search_views {

namespace {

// Shows a real ChatPanel over a generated conversation and puts either its search bar or its date
// calendar into a chosen state. SearchHost seeds the chat before creating the panel; searchBar()
// then works through the state and a scripted service, while calendar() sends mouse events to the
// DateCalendar found inside the panel. Both finish with settle(), which shows the host and handles
// events so that changes reach the widgets. The conversation is dated back from today, so the
// pictures change with the day they are made.
Message line(const QString &id, bool out, const QString &text, qint64 time, qint64 seq) {
    Message m;
    m.id = id;
    m.out = out;
    m.text = text;
    m.timeUnix = time;
    m.time = QDateTime::fromSecsSinceEpoch(time).toString("HH:mm");
    m.seq = seq;
    if (!out) {
        m.sender = "Мира";
        m.senderId = "u_mira";
    }
    return m;
}

// A small picture in memory, as a day's photo.
QByteArray picture(int hue) {
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue, 150, 220));
    QPainter p(&image);
    // The modulo keeps the shifted hue within 0 to 359: 300 becomes 60.
    p.setBrush(QColor::fromHsv((hue + 120) % 360, 180, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(20, 30, 56, 56);
    // The painter must finish with the image before it is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// About ten weeks of a conversation, with photos on a few days of this month.
QList<Message> history() {
    const QDate today = QDate::currentDate();
    QList<Message> out;
    qint64 seq = 1;
    for (int back = 70; back >= 0; --back) {
        // Drops every third day, so the calendar has days without messages. Of the 71 days 47
        // remain, today among them, which gives 141 messages.
        if (back % 3 == 1) continue;
        const QDate day = today.addDays(-back);
        for (int i = 0; i < 3; ++i) {
            // Each day has messages at 9:15, 12:15 and 15:15, and the middle one is outgoing. Only
            // the first carries the numbered text, so the numbers run 1, 4, 7 and on to 139.
            Message m = line(QStringLiteral("m%1").arg(seq), i % 2 == 1,
                             i == 0 ? QStringLiteral("Сообщение %1").arg(seq) : QStringLiteral("Договорились"),
                             QDateTime(day, QTime(9 + i * 3, 15)).toSecsSinceEpoch(), seq);
            // Multiples of five between 1 and 24 are 5, 10, 15 and 20, but 10 was already skipped
            // above, so photos fall 5, 15 and 20 days back.
            if (i == 1 && back % 5 == 0 && back > 0 && back < 25) {
                MediaFile photo;
                photo.kind = "photo";
                photo.name = "photo.png";
                photo.isImage = true;
                // Gives each photo day its own hue: 185, 195 and 20 for 5, 15 and 20 days back.
                photo.bytes = picture(int(back * 37 % 360));
                m.media = {photo};
            }
            out << m;
            ++seq;
        }
    }
    return out;
}

struct SearchHost : QWidget {
    SearchHost(AppTheme theme, QSize size) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        Chat chat;
        chat.id = "g_demo";
        chat.name = "Демо-группа";
        chat.txt = "ДГ";
        chat.kind = "group";
        chat.memberCount = 12;
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        // Marks the chat as loaded, so the seeded messages stand as its history.
        state->sync.historyLoaded.insert(chat.id);
        state->msgs[chat.id] = history();
        panel = new ChatPanel(*state, this);
        panel->setGeometry(rect());
    }
    // The facade is a member and is destroyed before the child state, so the state drops its
    // pointer first and is then disposed.
    ~SearchHost() override {
        state->service = nullptr;
        state->dispose();
    }
    // Handling events may post new ones, hence several rounds. It can be called again after
    // further changes, as calendar() does.
    void settle() {
        show();
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
    FakeTolvarService facade;
};

enum class BarShot { idle, loading, counter, none, retry, remote };

QWidget *searchBar(AppTheme theme, BarShot shot) {
    auto *host = new SearchHost(theme, {900, 640});
    AppState &s = *host->state;
    s.service = &host->facade;
    s.openChatSearch();
    // A copy of the timeline; its positions equal those in the state, which the matches below
    // store.
    const QList<Message> timeline = s.msgs[s.active()];
    switch (shot) {
    case BarShot::idle: break;
    case BarShot::loading:
        // The lookup is held and not released, so the bar stays waiting.
        host->facade.hold("lookupHistory");
        s.setInChatQuery("Сообщение 1");
        break;
    case BarShot::counter:
    case BarShot::remote: {
        host->facade.reply("lookupHistory", HistoryPage{{}, true});
        s.setInChatQuery("Сообщение");
        // Stops the lookup that setting the query has scheduled, so it cannot replace the matches
        // filled in by hand below.
        s.search._inChatTimer->stop();
        QList<InChatMatch> matches;
        // Walks from the newest message back and stops at twelve matches, so match 0 is message
        // 139 and match 11 is message 106.
        for (qsizetype i = timeline.size() - 1; i >= 0 && matches.size() < 12; --i)
            if (timeline[i].text->startsWith("Сообщение")) matches << InChatMatch::inTimeline(timeline[i], i);
        // The match from a year ago goes last, which keeps the newest-first order. It has no
        // timeline position, since it is not in the loaded history.
        if (shot == BarShot::remote) {
            Message old = line("m_old", false, "Сообщение из прошлого года: встреча переносится на пятницу", 0, 0);
            old.timeUnix = QDateTime(QDate::currentDate().addYears(-1), QTime(18, 40)).toSecsSinceEpoch();
            matches << InChatMatch::fromServer(old);
        }
        s.search.inChatMatches = matches;
        // The remote view points at the thirteenth match, index 12. The counter view points at
        // index 2, the third newest, message 133.
        s.search.inChatIndex = shot == BarShot::remote ? matches.size() - 1 : 2;
        // The highlight depends on the matches and the index, so it is applied after both and
        // before the notification.
        s._applyInChatHighlight();
        s.notify();
        break;
    }
    case BarShot::none:
        // Without a service the search has only the local messages to go by, and none of them
        // contains this word.
        s.service = nullptr;
        s.setInChatQuery("кактус");
        break;
    case BarShot::retry:
        host->facade.fail("lookupHistory", std::make_exception_ptr(std::runtime_error("down")));
        s.setInChatQuery("кактус");
        // The scheduled lookup is stopped and nextMatch() asks at once instead, so the scripted
        // failure arrives without waiting for the timer.
        s.search._inChatTimer->stop();
        s.nextMatch();
        break;
    }
    host->settle();
    return host;
}

enum class CalendarShot { month, wheel, band, confirm };

QWidget *calendar(AppTheme theme, CalendarShot shot) {
    auto *host = new SearchHost(theme, {900, 700});
    AppState &s = *host->state;
    s.openDateCalendar(s.today());
    // The calendar is looked up only after the events have been handled, because the panel creates
    // it in answer to the state change.
    host->settle();
    auto *cal = host->panel->findChild<DateCalendar *>();
    // Sends a press and a release straight to the calendar, without the window system. The release
    // reports no buttons held, as a real one does.
    const auto tapAt = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, cal->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(cal, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, cal->mapToGlobal(at), Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(cal, &release);
    };
    const QDate today = QDate::currentDate();
    const QString first = _fmtDay(QDate(today.year(), today.month(), 1));
    // Never later than today: on the 2nd the band ends on the 2nd, and on the 1st both taps fall
    // on the same day.
    const QString third = _fmtDay(QDate(today.year(), today.month(), std::min(3, today.day())));
    switch (shot) {
    case CalendarShot::month: break;
    case CalendarShot::wheel:
        // A tap on the title opens the month wheel, which is then moved back by one item.
        tapAt(cal->titleRect().center());
        cal->setWheelItem(cal->wheelItem() - 1);
        break;
    case CalendarShot::band:
    case CalendarShot::confirm:
        // The first footer button starts the selection, and the two cell taps then mark its ends.
        // For the confirmation the same position is tapped again, with its rectangle asked for
        // anew because the footer may have changed.
        tapAt(cal->footerRect(0).center());
        tapAt(cal->cellRect(first).center());
        tapAt(cal->cellRect(third).center());
        if (shot == CalendarShot::confirm) tapAt(cal->footerRect(0).center());
        break;
    }
    host->settle();
    return host;
}

// The sizes repeat those passed to SearchHost, 640 high for the bar and 700 for the calendar, so
// change them together. The lambdas capture nothing, and no widget is built while the table is
// registered.
const GalleryRegistration kSearchViews{
    {"search_bar_idle", {900, 640}, [] { return searchBar(AppTheme::dark, BarShot::idle); }},
    {"search_bar_idle_light", {900, 640}, [] { return searchBar(AppTheme::light, BarShot::idle); }},
    {"search_bar_loading", {900, 640}, [] { return searchBar(AppTheme::dark, BarShot::loading); }},
    {"search_bar_loading_light", {900, 640}, [] { return searchBar(AppTheme::light, BarShot::loading); }},
    {"search_bar_counter", {900, 640}, [] { return searchBar(AppTheme::dark, BarShot::counter); }},
    {"search_bar_counter_light", {900, 640}, [] { return searchBar(AppTheme::light, BarShot::counter); }},
    {"search_bar_none", {900, 640}, [] { return searchBar(AppTheme::dark, BarShot::none); }},
    {"search_bar_none_light", {900, 640}, [] { return searchBar(AppTheme::light, BarShot::none); }},
    {"search_bar_retry", {900, 640}, [] { return searchBar(AppTheme::dark, BarShot::retry); }},
    {"search_bar_retry_light", {900, 640}, [] { return searchBar(AppTheme::light, BarShot::retry); }},
    {"search_bar_remote", {900, 640}, [] { return searchBar(AppTheme::dark, BarShot::remote); }},
    {"search_bar_remote_light", {900, 640}, [] { return searchBar(AppTheme::light, BarShot::remote); }},
    {"date_calendar", {900, 700}, [] { return calendar(AppTheme::dark, CalendarShot::month); }},
    {"date_calendar_light", {900, 700}, [] { return calendar(AppTheme::light, CalendarShot::month); }},
    {"date_calendar_wheel", {900, 700}, [] { return calendar(AppTheme::dark, CalendarShot::wheel); }},
    {"date_calendar_wheel_light", {900, 700}, [] { return calendar(AppTheme::light, CalendarShot::wheel); }},
    {"date_calendar_band", {900, 700}, [] { return calendar(AppTheme::dark, CalendarShot::band); }},
    {"date_calendar_band_light", {900, 700}, [] { return calendar(AppTheme::light, CalendarShot::band); }},
    {"date_calendar_confirm", {900, 700}, [] { return calendar(AppTheme::dark, CalendarShot::confirm); }},
    {"date_calendar_confirm_light", {900, 700}, [] { return calendar(AppTheme::light, CalendarShot::confirm); }},
};

}  // namespace

}  // namespace search_views
