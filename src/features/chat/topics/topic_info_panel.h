#pragma once
// The topic info panel: one topic of a forum (or its general topic) with its icon, title, state,
// message count and creation date, and four tabs of what was posted in it: media, links, files
// and voice messages. It fetches the topic's thread once when it opens (up to five pages) and
// joins it with the chat's live timeline.

#include "models/message.h"
#include "features/chat/topics/topic_links.h"
#include "models/topics.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class AppState;
class QScrollArea;

enum class TopicMediaTab { media, links, files, voice };

/// The panel's state: the selected tab, the fetched thread (oldest first) and whether the fetch
/// is still running. Creating it starts the fetch.
class TopicInfoPanelState : public QObject {
    Q_OBJECT
public:
    TopicInfoPanelState(AppState &state, QString chatId, std::optional<TopicInfo> topic, QObject *parent = nullptr);

    TopicMediaTab tab = TopicMediaTab::media;
    QList<Message> loaded;
    bool loading = true;

    const QString &chatId() const { return _chatId; }
    const std::optional<TopicInfo> &topic() const { return _topic; }
    QString _rootId() const { return _topic ? _topic->id : QString(); }

    /// The panel's messages: fetched and live ones of its topic, no system messages, each id
    /// once, newest first. Recomputed only when the fetch, the timeline or the page changed.
    const QList<Message> &messages();
    struct Contents {
        QList<std::pair<Message, qint64>> media;  // a message and the index of its photo or video
        QList<std::pair<Message, qint64>> files;
        QList<std::pair<Message, QString>> links;
        QList<Message> voice;
    };
    const Contents &contents();

    QString _sub(const Message &m) const;
    static QString _date(qint64 createdAt);

    /// Fetches the thread: up to five pages of 200, each older than the one before.
    QCoro::Task<> _load();

Q_SIGNALS:
    void changed();

private:
    AppState &_state;
    QString _chatId;
    std::optional<TopicInfo> _topic;
    qint64 _loadedVersion = 0;
    struct Key {
        qint64 loaded = -1;
        qint64 msgs = -1;
        std::optional<TopicsPage> page;
        bool operator==(const Key &) const = default;
    };
    Key _key;
    QList<Message> _messages;
    Contents _contents;
};

class TopicInfoPanel : public QWidget {
    Q_OBJECT
public:
    TopicInfoPanel(AppState &state, QString chatId, std::optional<TopicInfo> topic, QWidget *parent = nullptr);

    TopicInfoPanelState &panelState() const { return *_panelState; }
    /// The header's second line.
    QString stateLine();
    void selectTab(TopicMediaTab tab);
    /// The chip texts, with their counts.
    QStringList chipTexts();
    QWidget *contentView() const { return _content; }

    void refresh();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _rebuildContent();
    QRectF _chipRect(int index) const;
    QRectF _closeRect() const;

    AppState &_state;
    TopicInfoPanelState *_panelState = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    struct Shown {
        TopicMediaTab tab = TopicMediaTab::media;
        qsizetype count = -1;
        bool loading = true;
        QStringList ids;
        bool operator==(const Shown &) const = default;
    };
    Shown _shown;
};

/// Opens the panel of `topic` of `chatId` (none: the general topic) over the window of
/// `context`; completes when it closes.
QCoro::Task<> showTopicInfo(QWidget *context, QString chatId, std::optional<TopicInfo> topic);
/// The same for the open chat and its open topic (the general topic when none is open).
QCoro::Task<> showTopicInfo(QWidget *context);
