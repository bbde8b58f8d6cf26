#pragma once
// Small records that AppState fields hold and that the topics owning them fill in: the own
// profile as shown, the message being edited, the open context menu, the viewer's hand-overs,
// the report sheet, the story quota and the server lookups of the searches.

struct OwnUser {
    bool operator==(const OwnUser &) const = default;
};

struct Editing {
    bool operator==(const Editing &) const = default;
};

struct CtxMenu {
    bool operator==(const CtxMenu &) const = default;
};

struct VideoResume {
    bool operator==(const VideoResume &) const = default;
};

struct VideoPipData {
    bool operator==(const VideoPipData &) const = default;
};

struct ReportDraft {
    bool operator==(const ReportDraft &) const = default;
};

struct StoryQuota {
    bool operator==(const StoryQuota &) const = default;
};

struct HistoryLookup {
    bool operator==(const HistoryLookup &) const = default;
};
