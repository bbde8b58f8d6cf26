// Gallery views of polls, dark and light: the bubble open (single choice; multiple with ticks),
// with results and voters, a quiz answered right and wrong, closed, with the add row, incoming
// and outgoing; and the new-poll dialog empty, as a quiz, with twelve options and a time limit.

#include "gallery.h"

#include "src/features/chat/bubble/message_bubble.h"
#include "src/features/chat/new_poll_modal.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QCoreApplication>
#include <QPainter>

namespace poll_views {

namespace {

// The text is decoded as UTF-8 because the labels are Cyrillic; reading it as Latin-1, as is done
// for the plain ids, would garble it. The defaults describe an option nobody has voted for.
PollOption opt(const char *id, const char *text, qint64 votes = 0, bool me = false, QStringList voters = {}) {
    return PollOption{.id = QString::fromLatin1(id),
                      .text = QString::fromUtf8(text),
                      .votes = votes,
                      .me = me,
                      .voterNames = std::move(voters)};
}

// Only incoming messages get a sender. Time and sequence number are the same for each row, so the
// id is what tells the rows apart.
Message pollMessage(const QString &id, bool out, PollData poll) {
    Message m;
    m.id = id;
    m.out = out;
    m.time = "11:05";
    m.seq = 5;
    m.poll = std::move(poll);
    if (!out) {
        m.sender = QString("Мира");
        m.senderId = QString("u_mira");
    }
    return m;
}

// Some polls start as copies of earlier ones and change only what differs, so an edit to `single`,
// `voters` or `quiz` also reaches `own`, `ownResults` or `wrong`. The ids p2 and p7 are used again
// in showEvent() and must stay in step with it.
QList<Message> polls() {
    QList<Message> rows;
    PollData single;
    single.question = "Куда идём на обед?";
    single.options = {opt("o1", "Пицца"), opt("o2", "Суши"), opt("o3", "Столовая")};
    // `own` inherits this flag, which its open add row in p7 depends on.
    single.allowAdd = true;
    single.allowRevote = true;
    rows << pollMessage("p1", false, single);

    PollData multi;
    multi.question = "Какие дни удобны для встречи?";
    multi.options = {opt("o1", "Понедельник"), opt("o2", "Вторник"), opt("o3", "Среда"), opt("o4", "Четверг")};
    multi.multiple = true;
    rows << pollMessage("p2", false, multi);

    PollData voters;
    voters.question = "Кто берёт торт на пятницу?";
    voters.showWhoVoted = true;
    voters.allowRevote = true;
    // Votes, names and total are kept consistent by hand: one vote with one name, four votes with
    // four names, five voters in all. The `me` mark sits on one option and goes with `iVoted`.
    voters.options = {opt("o1", "Я", 1, true, {"Demo"}), opt("o2", "Не я", 4, false, {"Мира", "Олег", "Лев", "Вера"})};
    voters.totalVoters = 5;
    voters.iVoted = true;
    rows << pollMessage("p3", false, voters);

    PollData quiz;
    quiz.question = "Сколько планет в Солнечной системе?";
    quiz.quiz = true;
    // Names an option by its id. Here `me` is on the same option, so the answer is right.
    quiz.correctId = "o2";
    quiz.options = {opt("o1", "Семь", 1), opt("o2", "Восемь", 2, true), opt("o3", "Девять", 1)};
    quiz.totalVoters = 4;
    quiz.iVoted = true;
    rows << pollMessage("p4", false, quiz);
    // The copy keeps o2 as the correct answer while `me` moves to o1, which makes the answer
    // wrong. The votes 2 + 2 + 1 give the new total of 5.
    PollData wrong = quiz;
    wrong.options = {opt("o1", "Семь", 2, true), opt("o2", "Восемь", 2), opt("o3", "Девять", 1)};
    wrong.totalVoters = 5;
    rows << pollMessage("p5", false, wrong);

    PollData closed;
    closed.question = "Перенести созвон?";
    closed.options = {opt("o1", "Да", 2), opt("o2", "Нет", 1)};
    closed.totalVoters = 3;
    closed.closed = true;
    rows << pollMessage("p6", true, closed);

    PollData own = single;
    own.question = "Что взять в поход?";
    own.options = {opt("o1", "Палатку"), opt("o2", "Котелок")};
    rows << pollMessage("p7", true, own);

    // Takes over `iVoted` and `allowRevote` from `voters`. Showing voters is switched off, as
    // these options carry no names.
    PollData ownResults = voters;
    ownResults.question = "Во сколько начинаем?";
    ownResults.showWhoVoted = false;
    ownResults.options = {opt("o1", "В 10:00", 3, true), opt("o2", "В 12:00", 1)};
    ownResults.totalVoters = 4;
    rows << pollMessage("p8", true, ownResults);
    return rows;
}

// Serves both the bubble list and the dialog. A view sets either `list` or `modal` and leaves the
// other null.
class Host : public QWidget {
public:
    Host(AppTheme theme, QSize size) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        Chat chat;
        chat.id = "polls";
        chat.name = "Команда";
        chat.kind = "group";
        chat.group = true;
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
    }
    ~Host() override {
        // Both widgets were built on the state, so they go before dispose(); the one that was not
        // created is null, and deleting it does nothing.
        delete list;
        delete modal;
        state->dispose();
    }
    AppState *state = nullptr;
    MessageRowList *list = nullptr;
    NewPollModal *modal = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    void showEvent(QShowEvent *) override {
        // Lets pending events run first, so the list can build its rows before their view state is
        // set. Dialog hosts have no list and stop after this.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        if (!list) return;
        // The multiple-choice poll with two ticks, and the own poll's add row open.
        list->setPollView(QStringLiteral("p2"), PollViewState{{"o2", "o4"}, false, {}});
        list->setPollView(QStringLiteral("p7"), PollViewState{{}, true, {}});
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

QWidget *bubbles(AppTheme theme) {
    auto *host = new Host(theme, {720, 2400});
    // The key equals the id of the active chat, and the rows are stored before the list is built
    // on the state.
    host->state->msgs["polls"] = polls();
    host->list = new MessageRowList(*host->state, host);
    host->list->setGeometry(host->rect());
    return host;
}

// Makes the poll the dialog is prefilled with. A quiz needs at least two options, because its
// correct answer is fixed to o2.
PollData refill(int options, bool quiz, qint64 limitMinutes) {
    PollData p;
    p.question = quiz ? "Сколько планет в Солнечной системе?" : "Вопрос";
    const char *texts[] = {"Семь", "Восемь", "Девять"};
    // Ids count from 1. Only three texts are in the table, so later options get a numbered label:
    // with twelve options, the fourth to the twelfth read "Вариант 4" to "Вариант 12".
    for (int i = 0; i < options; ++i)
        p.options << PollOption{.id = "o" + QString::number(i + 1),
                                .text = i < 3 ? QString::fromUtf8(texts[i]) : "Вариант " + QString::number(i + 1)};
    p.quiz = quiz;
    if (quiz) p.correctId = "o2";
    p.showWhoVoted = true;
    p.allowRevote = !quiz;
    // The closing time is absolute, in milliseconds: 1440 minutes become 86,400,000 ms, one day
    // after the view is built. A limit of zero leaves the field untouched.
    if (limitMinutes > 0) p.closesAt = QDateTime::currentMSecsSinceEpoch() + limitMinutes * 60'000;
    return p;
}

// The refill is stored before openNewPoll() and the modal is created last, so the dialog is built
// on a state that already holds both. Without a value the dialog starts empty.
QWidget *dialog(AppTheme theme, std::optional<PollData> from, int height = 900) {
    auto *host = new Host(theme, {1000, height});
    host->state->newPollRefill = std::move(from);
    host->state->openNewPoll();
    host->modal = new NewPollModal(*host->state, host);
    host->modal->setGeometry(host->rect());
    return host;
}

// A dialog's height appears twice, in the registered size and in the call to dialog(), where it
// defaults to 900. Change both together, as with 1700 for twelve options.
const GalleryRegistration kPollViews{
    {QStringLiteral("poll_bubbles"), {720, 2400}, [] { return bubbles(AppTheme::dark); }},
    {QStringLiteral("poll_bubbles_light"), {720, 2400}, [] { return bubbles(AppTheme::light); }},
    {QStringLiteral("new_poll_empty"), {1000, 900}, [] { return dialog(AppTheme::dark, std::nullopt); }},
    {QStringLiteral("new_poll_empty_light"), {1000, 900}, [] { return dialog(AppTheme::light, std::nullopt); }},
    {QStringLiteral("new_poll_quiz"), {1000, 900}, [] { return dialog(AppTheme::dark, refill(3, true, 0)); }},
    {QStringLiteral("new_poll_quiz_light"), {1000, 900}, [] { return dialog(AppTheme::light, refill(3, true, 0)); }},
    {QStringLiteral("new_poll_twelve"),
     {1000, 1700},
     [] { return dialog(AppTheme::dark, refill(12, false, 0), 1700); }},
    {QStringLiteral("new_poll_twelve_light"),
     {1000, 1700},
     [] { return dialog(AppTheme::light, refill(12, false, 0), 1700); }},
    {QStringLiteral("new_poll_time_limit"),
     {1000, 1200},
     [] { return dialog(AppTheme::dark, refill(2, false, 1440), 1200); }},
    {QStringLiteral("new_poll_time_limit_light"),
     {1000, 1200},
     [] { return dialog(AppTheme::light, refill(2, false, 1440), 1200); }},
};

}  // namespace

}  // namespace poll_views
