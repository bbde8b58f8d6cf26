#pragma once
// The settings section "historyRecovery": the encrypted-history recovery panel of the signed-in
// account, made anew for every account, facade or sign-in token; and a bare settings frame that
// shows it alone, for the recovery page's own tests and gallery pictures.

#include <QPointer>
#include <QWidget>

#include <optional>
#include <tuple>

class AppState;
class RecoveryPanel;
class QVBoxLayout;

/// Follows every notification of the window state. Without a signed-in user or a facade it is
/// an empty box; otherwise it holds one RecoveryPanel keyed by (user id, facade, token hash).
class HistoryRecoverySettings : public QWidget {
public:
    explicit HistoryRecoverySettings(AppState &state, QWidget *parent = nullptr);
    RecoveryPanel *panel() const;

private:
    using Key = std::tuple<QString, const void *, size_t>;
    void _follow();

    AppState &_state;
    QVBoxLayout *_column;
    QPointer<RecoveryPanel> _panel;
    std::optional<Key> _key;
};

/// A bare frame around the recovery page: a back arrow and a title over the section;
/// "historyRecovery" shows the recovery page, every other section a link to it.
class SettingsScreenStandIn : public QWidget {
public:
    explicit SettingsScreenStandIn(AppState &state, QWidget *parent = nullptr);
    HistoryRecoverySettings *recovery() const { return _recovery; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _show(const QString &section);

    AppState &_state;
    QVBoxLayout *_body;
    QWidget *_page = nullptr;
    QPointer<HistoryRecoverySettings> _recovery;
};
