#pragma once
// SearchResultsView: the results of the chat-list search in four categories (chats, people, public
// groups and channels, messages) behind a row of category tabs. It owns no data: the host hands
// it the result lists on every rebuild and receives every tap. The rows it lists are drawn by the
// host's painted list (the desktop sidebar); `rows()` is their pure description.

#include "models/chat.h"
#include "models/lookup.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

enum class SearchCat { all, chats, people, groups, messages };

struct SearchResultsInput {
    QString query;
    QList<Chat> chats;
    QList<UserResult> people;
    QList<GroupResult> groups;
    QList<MessageHit> messages;
    QHash<QString, Chat> chatsById;
    QString savedChatId;
};

struct SearchTab {
    SearchCat cat = SearchCat::all;
    QString label;
    bool operator==(const SearchTab &) const = default;
};

struct SearchResultRow {
    enum class Kind { header, chat, user, group, message };
    Kind kind = Kind::header;
    QString key;
    QString title;
    QString subtitle;  // chat, person and group rows
    QString time;      // message rows
    QString snippet;   // message rows
    QString av;
    QString txt;
    QString avatarUrl;  // empty: initials
    bool bookmark = false;
    bool verified = false;
    bool community = false;
    QStringList nameBadges;
    QString chatId;
    QString messageId;
    UserResult user;
    GroupResult group;
};

/// Sizes of the two layouts.
struct SearchResultsMetrics {
    double avatar;
    double titleSize;
    int titleWeight;
    double subtitleSize;

    static SearchResultsMetrics desktop() { return {44, 14, 600, 12.5}; }
    static SearchResultsMetrics phone() { return {50, 15, 700, 13.5}; }
};

class SearchResultsView {
public:
    struct Callbacks {
        std::function<void(const QString &chatId)> onChat;
        std::function<void(const UserResult &user)> onUser;
        std::function<void(const GroupResult &group)> onGroup;
        std::function<void(const QString &chatId, const QString &messageId)> onMessage;
    };

    explicit SearchResultsView(bool phoneLayout = false)
        : _metrics(phoneLayout ? SearchResultsMetrics::phone() : SearchResultsMetrics::desktop()) {}

    /// Takes the inputs of a rebuild; a selected category without results falls back to "all".
    void setInput(SearchResultsInput input);
    void select(SearchCat cat);
    SearchCat selected() const { return _selected; }
    const SearchResultsMetrics &metrics() const { return _metrics; }
    const QString &query() const { return _input.query; }

    /// Every list empty: the view shows only "Ничего не найдено".
    bool empty() const;
    /// "Все", then each category with results, in order.
    QList<SearchTab> tabs() const;
    /// The section headers (under "all" only) and rows of the selected category.
    const QList<SearchResultRow> &rows() const { return _rows; }
    /// Runs the callback a tap on `row` calls.
    void tap(const SearchResultRow &row, const Callbacks &callbacks) const;

private:
    void _rebuild();

    SearchResultsMetrics _metrics;
    SearchResultsInput _input;
    SearchCat _selected = SearchCat::all;
    QList<SearchResultRow> _rows;
};
