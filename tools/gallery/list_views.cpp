// Gallery views of the virtual list: a conversation (bottom-anchored, mixed bubbles and day
// separators) and a chat list (top-anchored, one row current), each in both themes.

#include "gallery.h"
#include "mixed_rows.h"

#include "src/theme/watch_tokens.h"
#include "src/widgets/virtual_list.h"

#include <QVBoxLayout>
#include <QWidget>

namespace list_views {

namespace {

class ListTokens : public TokenSource {
public:
    explicit ListTokens(AppTheme theme)
        : _tokens(
              std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), theme, 1, QStringLiteral("purple"), 1.0)) {}
    std::shared_ptr<const ThemeTokens> tokens() const override { return _tokens; }
    int localeVersion() const override { return 0; }

private:
    std::shared_ptr<const ThemeTokens> _tokens;
};

// Owns its tokens and rows; paints the theme's chat panel behind the list.
class ListView : public QWidget {
public:
    ListView(AppTheme theme, VirtualList::Mode mode)
        : _tokens(theme),
          _rows(mode == VirtualList::Mode::Bottom ? MixedRows::conversation(400) : MixedRows::chatList(200)) {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, _tokens.tokens()->panelChat);
        setPalette(palette);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _list = new VirtualList(_rows, _tokens, mode, this);
        layout->addWidget(_list);
        if (mode == VirtualList::Mode::Top) _list->setCurrentRow(2);
    }

private:
    ListTokens _tokens;
    MixedRows _rows;
    VirtualList *_list = nullptr;
};

const GalleryRegistration kListViews{
    {QStringLiteral("list_conversation"),
     {420, 640},
     [] { return new ListView(AppTheme::dark, VirtualList::Mode::Bottom); }},
    {QStringLiteral("list_conversation_light"),
     {420, 640},
     [] { return new ListView(AppTheme::light, VirtualList::Mode::Bottom); }},
    {QStringLiteral("list_chats"), {360, 640}, [] { return new ListView(AppTheme::dark, VirtualList::Mode::Top); }},
    {QStringLiteral("list_chats_light"),
     {360, 640},
     [] { return new ListView(AppTheme::light, VirtualList::Mode::Top); }},
};

}  // namespace

}  // namespace list_views
