// Checks the generated descriptors against the wire contract: the six files with their counts,
// every method with its request, reply and streaming kind, the field kinds across the schema, and
// the full field tables of the messages that sign-in, the chat list, history and sending use.

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// The generated files register their descriptors when linked; these headers pull them in.
#include "auth.pb.h"
#include "calls.pb.h"
#include "chat.pb.h"
#include "gifts.pb.h"
#include "guilds.pb.h"
#include "stories.pb.h"

namespace schema_test {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// The process-wide registry of the descriptors linked into this binary. It lives as long as the
// process, so the references and pointers taken from it need no owner.
const DescriptorPool &pool() { return *DescriptorPool::generated_pool(); }

// What one .proto file is expected to contain. A schema change must be entered here and also in
// the totals further down: the message counts 89 + 13 + 127 + 22 + 43 + 16 add up to the 310 that
// the first test checks.
struct FileRow {
    const char *name;
    // A function and not a Descriptor pointer, so nothing is looked up while the static tables are
    // being built; the call happens inside a test.
    const Descriptor *(*probe)();  // any message of the file; using it links the file in
    // Top-level messages. The first test also requires that none of them nests another, so this is
    // the file's full count.
    int messages;
    // Summed over the file's messages. Numbers that are merely reserved are not fields and do not
    // count.
    int fields;
    // A subset of the message count. MeRequest is one of the 15 in auth.proto, a file that imports
    // nothing and so defines its service's request types itself.
    int messagesWithoutFields;
    // In the order of declaration: the test compares vectors, so swapping two enums in the .proto
    // file fails it as well.
    std::vector<std::string> enums;
    // Without the package; the tests put "tolvar." in front.
    const char *service;
    // Checked twice: against the service's descriptor, and against the number of rows the service
    // has in kMethods.
    int methods;
    // Direct imports only. guilds.proto lists chat.proto but not calls.proto, although chat.proto
    // imports that one. Being a set, it ignores the order of the imports.
    std::set<std::string> imports;
};

// stories: 80 fields, since StoriesResponse leaves its field 5 unused.
const FileRow kFiles[] = {
    {"auth.proto", &tolvar::AuthUser::descriptor, 89, 240, 15, {}, "AuthService", 45, {}},
    {"calls.proto",
     &tolvar::CallMember::descriptor,
     13,
     42,
     3,
     {"CallState", "CallMemberState", "CallEndReason"},
     "CallService",
     10,
     {}},
    {"chat.proto", &tolvar::Message::descriptor, 127, 568, 2, {}, "ChatService", 78, {"calls.proto"}},
    {"gifts.proto",
     &tolvar::GiftAttr::descriptor,
     22,
     101,
     0,
     {"GiftCollectionStatus"},
     "GiftsService",
     16,
     {"chat.proto"}},
    {"guilds.proto", &tolvar::Guild::descriptor, 43, 162, 0, {}, "GuildService", 33, {"chat.proto"}},
    {"stories.proto",
     &tolvar::StoryArea::descriptor,
     16,
     80,
     0,
     {"StoryKind", "StoryPrivacy"},
     "StoriesService",
     12,
     {"chat.proto"}},
};

// One expected RPC. The names carry no package, since the tests add "tolvar." to each. "Empty"
// therefore stands for the schema's own tolvar.Empty and not for google.protobuf.Empty.
struct MethodRow {
    const char *service;
    const char *method;
    // May be declared in a file other than the service's. The files share one package, where a
    // message name can occur once, so the short name is enough to tell which type is meant.
    const char *request;
    const char *reply;
    // True for a single row, ChatService's Subscribe; every other row describes a call with one
    // request and one reply.
    bool isServerStreaming;
};

// Expected fields: type is the protobuf type name, "tolvar.<Message>" or "enum tolvar.<Enum>".
struct FieldRow {
    // Short name again, without "tolvar.", unlike the type column, which spells message types in
    // full.
    const char *message;
    // The key that protobuf puts on the wire, and what the test looks fields up by. A renumbered
    // field breaks peers built against the old schema, even if its name stays the same.
    int number;
    // Not part of the binary encoding, but generated accessors such as set_chat_id are named after
    // it.
    const char *name;
    // The string that typeOf gives for the field: "string" for Message's text, "tolvar.ReplyQuote"
    // for its reply. Repetition is not part of it.
    const char *type;
    // Kept apart from the type: Message's "reacts" has the type "tolvar.Reaction" and is repeated.
    bool isRepeated;
};

// clang-format off
const MethodRow kMethods[] = {
    {"ChatService", "MarkRead", "MarkReadRequest", "Empty", false},
    {"ChatService", "GetE2eeBackup", "E2eeBackupGetRequest", "E2eeBackupResponse", false},
    {"ChatService", "PutE2eeVault", "E2eeBackupPutRequest", "Empty", false},
    {"ChatService", "GetHistory", "HistoryRequest", "MessageList", false},
    {"ChatService", "GetChatMembers", "GetChatMembersRequest", "ChatMembersResponse", false},
    {"ChatService", "GetChatAdminState", "ChatIdRequest", "ChatAdminState", false},
    {"ChatService", "MarkUnread", "MarkUnreadRequest", "Empty", false},
    {"ChatService", "ListTopics", "ListTopicsRequest", "TopicList", false},
    {"ChatService", "SetDraft", "SetDraftRequest", "Empty", false},
    {"ChatService", "SendMessage", "SendRequest", "Message", false},
    {"ChatService", "SendUnsignedChannelPost", "SendRequest", "Message", false},
    {"ChatService", "GetChats", "GetChatsRequest", "ChatList", false},
    {"ChatService", "ListFavoriteGifs", "Empty", "FavoriteGifList", false},
    {"ChatService", "Subscribe", "SubscribeRequest", "Envelope", true},
    {"ChatService", "MarkTopicRead", "MarkTopicReadRequest", "Empty", false},
    {"ChatService", "SetChatPrefs", "SetChatPrefsRequest", "Empty", false},
    {"ChatService", "UploadKeys", "UploadKeysRequest", "Empty", false},
    {"ChatService", "SetChatUsername", "SetChatUsernameRequest", "Empty", false},
    {"ChatService", "SetChatInfo", "SetChatInfoRequest", "Empty", false},
    {"ChatService", "SendTyping", "TypingRequest", "Empty", false},
    {"ChatService", "GetMessagePeople", "MessagePeopleRequest", "MessagePeoplePage", false},
    {"ChatService", "ListScheduled", "ScheduledListRequest", "ScheduledList", false},
    {"ChatService", "GetThread", "GetThreadRequest", "MessageList", false},
    {"ChatService", "GetChannelStats", "ChannelStatsRequest", "ChannelStatsPage", false},
    {"ChatService", "SearchUsers", "SearchUsersRequest", "SearchUsersResponse", false},
    {"ChatService", "PreviewInvite", "PreviewInviteRequest", "InvitePreview", false},
    {"ChatService", "ListSuggestions", "ListSuggestionsRequest", "SuggestionList", false},
    {"ChatService", "DeleteMessage", "DeleteMessageRequest", "Empty", false},
    {"ChatService", "CreateChat", "CreateChatRequest", "CreateChatResponse", false},
    {"ChatService", "GetUser", "GetUserRequest", "UserResult", false},
    {"ChatService", "SearchGroups", "SearchGroupsRequest", "SearchGroupsResponse", false},
    {"ChatService", "SearchMessages", "SearchMessagesRequest", "SearchMessagesResponse", false},
    {"ChatService", "SetTopicsEnabled", "SetTopicsEnabledRequest", "Empty", false},
    {"ChatService", "SetChatSettings", "SetChatSettingsRequest", "Empty", false},
    {"ChatService", "EditMessage", "EditMessageRequest", "Empty", false},
    {"ChatService", "ForwardMessages", "ForwardRequest", "Empty", false},
    {"ChatService", "ForwardUnsignedChannelPost", "ForwardRequest", "Empty", false},
    {"ChatService", "JoinByInvite", "JoinByInviteRequest", "CreateChatResponse", false},
    {"ChatService", "DeleteChat", "ChatIdRequest", "Empty", false},
    {"ChatService", "RemoveMember", "RemoveMemberRequest", "Empty", false},
    {"ChatService", "Translate", "TranslateRequest", "TranslateResponse", false},
    {"ChatService", "PinMessage", "PinMessageRequest", "Empty", false},
    {"ChatService", "UnpinMessage", "UnpinMessageRequest", "Empty", false},
    {"ChatService", "SetMemberTag", "SetMemberTagRequest", "Empty", false},
    {"ChatService", "ReactMessage", "ReactMessageRequest", "Empty", false},
    {"ChatService", "ClearHistory", "ClearHistoryRequest", "Empty", false},
    {"ChatService", "ClosePoll", "ClosePollRequest", "PollUpdate", false},
    {"ChatService", "VotePoll", "VotePollRequest", "PollUpdate", false},
    {"ChatService", "AddPollOption", "AddPollOptionRequest", "PollUpdate", false},
    {"ChatService", "SendExpiring", "SendRequest", "Message", false},
    {"ChatService", "ScheduleText", "ScheduleTextRequest", "ScheduledItem", false},
    {"ChatService", "CancelScheduled", "CancelScheduledRequest", "Empty", false},
    {"ChatService", "AddMembers", "AddMembersRequest", "Empty", false},
    {"ChatService", "TransferOwnership", "TransferOwnershipRequest", "Empty", false},
    {"ChatService", "SetMemberRole", "SetMemberRoleRequest", "Empty", false},
    {"ChatService", "SetDiscussionGroup", "SetDiscussionGroupRequest", "Empty", false},
    {"ChatService", "SetChatAvatar", "SetChatAvatarRequest", "Empty", false},
    {"ChatService", "ListInviteLinks", "ChatIdRequest", "InviteLinkList", false},
    {"ChatService", "RevokeInviteLink", "RevokeInviteLinkRequest", "Empty", false},
    {"ChatService", "CreateInviteLink", "CreateInviteLinkRequest", "InviteLinkPb", false},
    {"ChatService", "BanMember", "BanMemberRequest", "Empty", false},
    {"ChatService", "SetDefaultPermissions", "SetDefaultPermissionsRequest", "Empty", false},
    {"ChatService", "RestrictMember", "RestrictMemberRequest", "Empty", false},
    {"ChatService", "CreateGroup", "CreateGroupRequest", "CreateGroupResponse", false},
    {"ChatService", "ToggleFavoriteGif", "ToggleFavoriteGifRequest", "ToggleFavoriteGifResponse", false},
    {"ChatService", "SuggestPost", "SuggestPostRequest", "Empty", false},
    {"ChatService", "UpdateTopic", "UpdateTopicRequest", "Topic", false},
    {"ChatService", "CreateTopic", "CreateTopicRequest", "Topic", false},
    {"ChatService", "DeleteTopic", "DeleteTopicRequest", "Empty", false},
    {"ChatService", "UnfurlLink", "UnfurlRequest", "LinkPreview", false},
    {"ChatService", "RecordPostViews", "ViewedChannelPosts", "Empty", false},
    {"ChatService", "GetDiscussion", "GetDiscussionRequest", "DiscussionInfo", false},
    {"ChatService", "UnbanMember", "UnbanMemberRequest", "Empty", false},
    {"ChatService", "GetRecentActions", "ChatIdRequest", "RecentActionsResponse", false},
    {"ChatService", "RejectSuggestion", "SuggestionActionRequest", "Empty", false},
    {"ChatService", "ApproveSuggestion", "SuggestionActionRequest", "Empty", false},
    {"ChatService", "ApproveUnsignedSuggestion", "SuggestionActionRequest", "Empty", false},
    {"ChatService", "SetActivity", "SetActivityRequest", "Empty", false},
    {"AuthService", "ListBlocked", "ListBlockedRequest", "BlockedResponse", false},
    {"AuthService", "UpdateSettings", "UpdateSettingsRequest", "SettingsResponse", false},
    {"AuthService", "GetSettings", "GetSettingsRequest", "SettingsResponse", false},
    {"AuthService", "UpdateFolders", "UpdateFoldersRequest", "FolderSnapshot", false},
    {"AuthService", "GetFolders", "GetFoldersRequest", "FolderSnapshot", false},
    {"AuthService", "ListMyNotices", "ListMyNoticesRequest", "ListMyNoticesResponse", false},
    {"AuthService", "ListMyReports", "ListMyReportsRequest", "ListMyReportsResponse", false},
    {"AuthService", "Me", "MeRequest", "AuthResponse", false},
    {"AuthService", "AppealStaffCase", "AppealStaffCaseRequest", "AppealStaffCaseResponse", false},
    {"AuthService", "ListStaffGrants", "ListStaffGrantsRequest", "ListStaffGrantsResponse", false},
    {"AuthService", "ListUsers", "ListUsersRequest", "UsersResponse", false},
    {"AuthService", "UpdateProfile", "UpdateProfileRequest", "AuthResponse", false},
    {"AuthService", "ConfirmPasswordReset", "ConfirmPasswordResetRequest", "AuthResponse", false},
    {"AuthService", "RequestPasswordReset", "RequestPasswordResetRequest", "RequestPasswordResetResponse", false},
    {"AuthService", "Register", "RegisterRequest", "AuthResponse", false},
    {"AuthService", "Login", "LoginRequest", "AuthResponse", false},
    {"AuthService", "PollQrLogin", "PollQrLoginRequest", "PollQrLoginResponse", false},
    {"AuthService", "GenerateQrLogin", "GenerateQrLoginRequest", "GenerateQrLoginResponse", false},
    {"AuthService", "VerifyEmail", "VerifyEmailRequest", "AuthResponse", false},
    {"AuthService", "VerifyTotp", "VerifyTotpRequest", "AuthResponse", false},
    {"AuthService", "FileReport", "FileReportRequest", "FileReportResponse", false},
    {"AuthService", "ListSessions", "ListSessionsRequest", "SessionsResponse", false},
    {"AuthService", "CheckUsername", "CheckUsernameRequest", "CheckUsernameResponse", false},
    {"AuthService", "ListStaffCases", "ListStaffCasesRequest", "ListStaffCasesResponse", false},
    {"AuthService", "EnrollTotp", "EnrollTotpRequest", "EnrollTotpResponse", false},
    {"AuthService", "SetStaffMask", "SetStaffMaskRequest", "SetStaffMaskResponse", false},
    {"AuthService", "Logout", "LogoutRequest", "LogoutResponse", false},
    {"AuthService", "ResendEmailCode", "ResendEmailCodeRequest", "AuthResponse", false},
    {"AuthService", "SetBlocked", "SetBlockedRequest", "BlockedResponse", false},
    {"AuthService", "ClaimStaffCase", "ClaimStaffCaseRequest", "ClaimStaffCaseResponse", false},
    {"AuthService", "RevokeSession", "RevokeSessionRequest", "SessionsResponse", false},
    {"AuthService", "ConfirmQrLogin", "ConfirmQrLoginRequest", "ConfirmQrLoginResponse", false},
    {"AuthService", "AckQrLogin", "AckQrLoginRequest", "AckQrLoginResponse", false},
    {"AuthService", "ListStaffAppeals", "ListStaffAppealsRequest", "ListStaffAppealsResponse", false},
    {"AuthService", "ReplyStaffAppeal", "ReplyStaffAppealRequest", "ReplyStaffAppealResponse", false},
    {"AuthService", "ApplyStaffAction", "ApplyStaffActionRequest", "ApplyStaffActionResponse", false},
    {"AuthService", "StaffUserDossier", "StaffDossierRequest", "StaffDossierResponse", false},
    {"AuthService", "SetStaffVerified", "SetStaffVerifiedRequest", "SetStaffVerifiedResponse", false},
    {"AuthService", "StaffCaseContext", "StaffContextRequest", "StaffContextResponse", false},
    {"AuthService", "CloseStaffCase", "CloseStaffCaseRequest", "CloseStaffCaseResponse", false},
    {"AuthService", "ListStaffActions", "ListStaffActionsRequest", "ListStaffActionsResponse", false},
    {"AuthService", "ChangePassword", "ChangePasswordRequest", "ChangePasswordResponse", false},
    {"AuthService", "DeleteAccount", "DeleteAccountRequest", "DeleteAccountResponse", false},
    {"AuthService", "ConfirmTotp", "ConfirmTotpRequest", "AuthResponse", false},
    {"AuthService", "DisableTotp", "DisableTotpRequest", "AuthResponse", false},
    {"CallService", "HangupCall", "CallRef", "CallAck", false},
    {"CallService", "DeclineCall", "CallRef", "CallAck", false},
    {"CallService", "JoinCall", "CallRef", "CallJoin", false},
    {"CallService", "AcceptCall", "CallRef", "CallJoin", false},
    {"CallService", "InviteToCall", "InviteToCallRequest", "CallAck", false},
    {"CallService", "MuteParticipant", "ModerateRequest", "ModerateResponse", false},
    {"CallService", "KickParticipant", "ModerateRequest", "ModerateResponse", false},
    {"CallService", "StartCall", "StartCallRequest", "CallJoin", false},
    {"CallService", "ActiveCalls", "ActiveCallsRequest", "ActiveCallsResponse", false},
    {"CallService", "RegisterVoipToken", "VoipTokenRequest", "CallAck", false},
    {"GiftsService", "ListUserGifts", "UserGiftsRequest", "MyGiftsResponse", false},
    {"GiftsService", "GetWallet", "Empty", "WalletResponse", false},
    {"GiftsService", "GetGiftsHome", "Empty", "GiftsHome", false},
    {"GiftsService", "ListMyGifts", "Empty", "MyGiftsResponse", false},
    {"GiftsService", "GetGiftCollection", "GiftCollectionRequest", "GiftCollection", false},
    {"GiftsService", "GetGift", "GiftRequest", "GiftItem", false},
    {"GiftsService", "GetTrade", "TradeRequest", "GiftTrade", false},
    {"GiftsService", "ListTrades", "Empty", "TradesResponse", false},
    {"GiftsService", "SendPaidReaction", "PaidReactionRequest", "PaidReactionResult", false},
    {"GiftsService", "BuyGift", "BuyGiftRequest", "BuyGiftResponse", false},
    {"GiftsService", "TransferGift", "TransferGiftRequest", "TransferGiftResponse", false},
    {"GiftsService", "DeclineTrade", "TradeRequest", "GiftTrade", false},
    {"GiftsService", "CancelTrade", "TradeRequest", "GiftTrade", false},
    {"GiftsService", "CreateTrade", "CreateTradeRequest", "GiftTrade", false},
    {"GiftsService", "AcceptTrade", "TradeRequest", "AcceptTradeResponse", false},
    {"GiftsService", "GetChannelWallet", "ChatIdRequest", "WalletResponse", false},
    {"GuildService", "GetGuild", "GuildIdRequest", "GuildResponse", false},
    {"GuildService", "GetGuildMembers", "GetGuildMembersRequest", "GuildMemberList", false},
    {"GuildService", "GetGuilds", "Empty", "GuildList", false},
    {"GuildService", "UpdateVoiceState", "UpdateVoiceStateRequest", "Empty", false},
    {"GuildService", "ListGuildBans", "GuildIdRequest", "GuildBanList", false},
    {"GuildService", "GetGuildAuditLog", "GuildIdRequest", "GuildAuditLog", false},
    {"GuildService", "PreviewGuildInvite", "GuildSlugRequest", "GuildInvitePreview", false},
    {"GuildService", "LeaveVoice", "LeaveVoiceRequest", "Empty", false},
    {"GuildService", "DeleteGuild", "GuildIdRequest", "Empty", false},
    {"GuildService", "LeaveGuild", "GuildIdRequest", "Empty", false},
    {"GuildService", "DeleteChannel", "DeleteChannelRequest", "Empty", false},
    {"GuildService", "CreateChannel", "CreateChannelRequest", "Chat", false},
    {"GuildService", "JoinGuildByInvite", "GuildSlugRequest", "GuildResponse", false},
    {"GuildService", "CreateGuild", "CreateGuildRequest", "GuildResponse", false},
    {"GuildService", "SetMemberRoles", "SetMemberRolesRequest", "Empty", false},
    {"GuildService", "UnbanGuildMember", "UnbanGuildMemberRequest", "Empty", false},
    {"GuildService", "ReorderChannels", "ReorderChannelsRequest", "Empty", false},
    {"GuildService", "DeleteCategory", "DeleteCategoryRequest", "Empty", false},
    {"GuildService", "UpdateCategory", "UpdateCategoryRequest", "GuildCategory", false},
    {"GuildService", "GetChannelOverwrites", "ChannelIdPair", "ChannelOverwriteList", false},
    {"GuildService", "SetChannelOverwrite", "SetChannelOverwriteRequest", "Empty", false},
    {"GuildService", "UpdateChannel", "UpdateChannelRequest", "Chat", false},
    {"GuildService", "BanGuildMember", "BanGuildMemberRequest", "Empty", false},
    {"GuildService", "KickGuildMember", "KickGuildMemberRequest", "Empty", false},
    {"GuildService", "TimeoutMember", "TimeoutMemberRequest", "Empty", false},
    {"GuildService", "UpdateGuild", "UpdateGuildRequest", "Guild", false},
    {"GuildService", "CreateCategory", "CreateCategoryRequest", "GuildCategory", false},
    {"GuildService", "CreateGuildInvite", "CreateGuildInviteRequest", "InviteLinkPb", false},
    {"GuildService", "SetGuildUsername", "SetGuildUsernameRequest", "Empty", false},
    {"GuildService", "CreateRole", "CreateRoleRequest", "Role", false},
    {"GuildService", "DeleteRole", "DeleteRoleRequest", "Empty", false},
    {"GuildService", "UpdateRole", "UpdateRoleRequest", "Role", false},
    {"GuildService", "JoinVoice", "JoinVoiceRequest", "JoinVoiceResponse", false},
    {"StoriesService", "GetStories", "Empty", "StoriesResponse", false},
    {"StoriesService", "ViewStory", "ViewStoryRequest", "Empty", false},
    {"StoriesService", "GetUserStories", "UserStoriesRequest", "StoryAuthor", false},
    {"StoriesService", "GetStoryArchive", "Empty", "StoryAuthor", false},
    {"StoriesService", "GetCloseFriends", "Empty", "CloseFriends", false},
    {"StoriesService", "PublishStory", "CreateStoryRequest", "CreateStoryResponse", false},
    {"StoriesService", "SetCloseFriends", "CloseFriends", "Empty", false},
    {"StoriesService", "DeleteStory", "DeleteStoryRequest", "Empty", false},
    {"StoriesService", "GetStoryViewers", "StoryViewersRequest", "StoryViewersResponse", false},
    {"StoriesService", "ReportStory", "ReportStoryRequest", "Empty", false},
    {"StoriesService", "SetStoryPinned", "SetStoryPinnedRequest", "Empty", false},
    {"StoriesService", "ReactStory", "ReactStoryRequest", "Empty", false},
};
// A message named here must have all its fields listed, because the test compares the number of
// its rows with the descriptor's field count. Adding an optional string to Message, for example,
// takes a row here, 569 instead of 568 fields for chat.proto in kFiles, and 685 instead of 684
// strings in the kinds table. If its number was reserved, the reserved ranges change too.
const FieldRow kFields[] = {
    {"SendRequest", 1, "chat_id", "string", false},
    {"SendRequest", 2, "text", "string", false},
    {"SendRequest", 3, "reply", "tolvar.ReplyQuote", false},
    {"SendRequest", 4, "client_id", "string", false},
    {"SendRequest", 5, "sticker", "string", false},
    {"SendRequest", 6, "gif", "tolvar.GifData", false},
    {"SendRequest", 7, "attach", "tolvar.AttachData", false},
    {"SendRequest", 8, "voice", "tolvar.VoiceData", false},
    {"SendRequest", 9, "photo", "bool", false},
    {"SendRequest", 10, "circle", "tolvar.CircleData", false},
    {"SendRequest", 11, "media", "tolvar.MediaItem", true},
    {"SendRequest", 12, "poll", "tolvar.PollData", false},
    {"SendRequest", 13, "ciphertext", "bytes", false},
    {"SendRequest", 14, "enc_version", "int32", false},
    {"SendRequest", 15, "thread_root_id", "string", false},
    {"SendRequest", 16, "client_msg_id", "string", false},
    {"SendRequest", 26, "ttl_seconds", "int32", false},
    {"SendRequest", 27, "hide_channel_signature", "bool", false},
    {"Message", 1, "out", "bool", false},
    {"Message", 2, "text", "string", false},
    {"Message", 3, "time", "string", false},
    {"Message", 4, "edited", "bool", false},
    {"Message", 5, "sender", "string", false},
    {"Message", 6, "reply", "tolvar.ReplyQuote", false},
    {"Message", 7, "photo", "bool", false},
    {"Message", 8, "sticker", "string", false},
    {"Message", 9, "gif", "tolvar.GifData", false},
    {"Message", 10, "attach", "tolvar.AttachData", false},
    {"Message", 11, "voice", "tolvar.VoiceData", false},
    {"Message", 12, "reacts", "tolvar.Reaction", true},
    {"Message", 13, "id", "string", false},
    {"Message", 14, "seq", "int64", false},
    {"Message", 15, "sender_id", "string", false},
    {"Message", 16, "circle", "tolvar.CircleData", false},
    {"Message", 17, "media", "tolvar.MediaItem", true},
    {"Message", 18, "date", "string", false},
    {"Message", 19, "poll", "tolvar.PollData", false},
    {"Message", 20, "call", "tolvar.CallData", false},
    {"Message", 21, "time_unix", "int64", false},
    {"Message", 22, "forwarded", "tolvar.ForwardInfo", false},
    {"Message", 23, "mentions", "string", true},
    {"Message", 24, "mention_roles", "string", true},
    {"Message", 25, "mentions_everyone", "bool", false},
    {"Message", 26, "system", "tolvar.SystemEvent", false},
    {"Message", 27, "ciphertext", "bytes", false},
    {"Message", 28, "enc_version", "int32", false},
    {"Message", 29, "comment_count", "int32", false},
    {"Message", 30, "thread_root_id", "string", false},
    {"Message", 31, "post_chat_id", "string", false},
    {"Message", 32, "post_id", "string", false},
    {"Message", 33, "author_signature", "string", false},
    {"Message", 34, "mod_hidden", "bool", false},
    {"Message", 35, "sender_badges", "string", true},
    {"Message", 36, "paid_reaction_count", "int64", false},
    {"Message", 40, "expires_unix", "int64", false},
    {"Message", 45, "sender_tag", "tolvar.MemberTag", false},
    {"Chat", 1, "id", "string", false},
    {"Chat", 2, "name", "string", false},
    {"Chat", 3, "av", "string", false},
    {"Chat", 4, "txt", "string", false},
    {"Chat", 5, "online", "bool", false},
    {"Chat", 6, "prev", "string", false},
    {"Chat", 7, "time", "string", false},
    {"Chat", 8, "unread", "int32", false},
    {"Chat", 9, "pin", "bool", false},
    {"Chat", 10, "mute", "bool", false},
    {"Chat", 11, "status", "string", false},
    {"Chat", 12, "group", "bool", false},
    {"Chat", 13, "archived", "bool", false},
    {"Chat", 14, "peer_id", "string", false},
    {"Chat", 15, "pinned_message_id", "string", false},
    {"Chat", 16, "pinned", "tolvar.ReplyQuote", false},
    {"Chat", 17, "kind", "string", false},
    {"Chat", 18, "owner_id", "string", false},
    {"Chat", 19, "description", "string", false},
    {"Chat", 20, "avatar_url", "string", false},
    {"Chat", 21, "username", "string", false},
    {"Chat", 22, "peer_read_seq", "int64", false},
    {"Chat", 23, "guild_id", "string", false},
    {"Chat", 24, "parent_id", "string", false},
    {"Chat", 25, "position", "int32", false},
    {"Chat", 26, "my_perms", "int64", false},
    {"Chat", 27, "mention_count", "int32", false},
    {"Chat", 28, "draft", "string", false},
    {"Chat", 29, "member_count", "int32", false},
    {"Chat", 30, "online_count", "int32", false},
    {"Chat", 31, "time_unix", "int64", false},
    {"Chat", 32, "linked_chat_id", "string", false},
    {"Chat", 33, "sign_messages", "bool", false},
    {"Chat", 34, "calls_disabled", "bool", false},
    {"Chat", 35, "verified", "bool", false},
    {"Chat", 36, "emoji_status", "string", false},
    {"Chat", 37, "name_badges", "string", true},
    {"Chat", 38, "last_seq", "int64", false},
    {"Chat", 39, "last_out", "bool", false},
    {"Chat", 40, "topics_enabled", "bool", false},
    {"Chat", 41, "topics_admins_only", "bool", false},
    {"Chat", 42, "status_at", "int64", false},
    {"Chat", 50, "preview_expires_unix", "int64", false},
    {"Envelope", 1, "chat_id", "string", false},
    {"Envelope", 2, "message", "tolvar.Message", false},
    {"Envelope", 3, "typing_user", "string", false},
    {"Envelope", 4, "typing_user_id", "string", false},
    {"Envelope", 5, "read_user_id", "string", false},
    {"Envelope", 6, "read_count", "int32", false},
    {"Envelope", 7, "type", "string", false},
    {"Envelope", 8, "message_id", "string", false},
    {"Envelope", 9, "edit_text", "string", false},
    {"Envelope", 10, "reacts", "tolvar.Reaction", true},
    {"Envelope", 11, "presence_user_id", "string", false},
    {"Envelope", 12, "presence_online", "bool", false},
    {"Envelope", 13, "activity_user_id", "string", false},
    {"Envelope", 14, "activity", "tolvar.Activity", false},
    {"Envelope", 15, "target_user_id", "string", false},
    {"Envelope", 16, "mod_action", "string", false},
    {"Envelope", 17, "call_kind", "string", false},
    {"Envelope", 18, "caller_name", "string", false},
    {"Envelope", 19, "caller_id", "string", false},
    {"Envelope", 20, "call_mode", "string", false},
    {"Envelope", 21, "poll", "tolvar.PollData", false},
    {"Envelope", 22, "read_seq", "int64", false},
    {"Envelope", 23, "guild_id", "string", false},
    {"Envelope", 24, "guild_event", "string", false},
    {"Envelope", 25, "voice_state", "tolvar.VoiceState", false},
    {"Envelope", 26, "typing_action", "string", false},
    {"Envelope", 27, "draft", "string", false},
    {"Envelope", 28, "comment_post_id", "string", false},
    {"Envelope", 29, "comment_count", "int32", false},
    {"Envelope", 30, "story_event", "string", false},
    {"Envelope", 31, "story_author_id", "string", false},
    {"Envelope", 32, "story_slide_id", "string", false},
    {"Envelope", 33, "call", "tolvar.CallEvent", false},
    {"Envelope", 34, "topic_id", "string", false},
    {"Envelope", 35, "presence_last_seen_at", "int64", false},
    {"SubscribeRequest", 1, "client_id", "string", false},
    {"AuthUser", 1, "id", "string", false},
    {"AuthUser", 2, "name", "string", false},
    {"AuthUser", 3, "email", "string", false},
    {"AuthUser", 4, "avatar", "string", false},
    {"AuthUser", 5, "initials", "string", false},
    {"AuthUser", 6, "totp_enabled", "bool", false},
    {"AuthUser", 7, "is_admin", "bool", false},
    {"AuthUser", 8, "bio", "string", false},
    {"AuthUser", 9, "username", "string", false},
    {"AuthUser", 10, "avatar_url", "string", false},
    {"AuthUser", 11, "banner_url", "string", false},
    {"AuthUser", 12, "collectible", "bool", false},
    {"AuthUser", 13, "banner", "string", false},
    {"AuthUser", 14, "profile_accent", "string", false},
    {"AuthUser", 15, "verified", "bool", false},
    {"AuthUser", 16, "usernames", "string", true},
    {"AuthUser", 17, "staff_mask", "int64", false},
    {"AuthUser", 18, "write_until", "int64", false},
    {"AuthUser", 19, "ban_until", "int64", false},
    {"AuthUser", 20, "name_badges", "string", true},
    {"AuthResponse", 1, "token", "string", false},
    {"AuthResponse", 2, "totp_required", "bool", false},
    {"AuthResponse", 3, "pending_token", "string", false},
    {"AuthResponse", 4, "user", "tolvar.AuthUser", false},
    {"AuthResponse", 5, "email_verification_required", "bool", false},
    {"AuthResponse", 6, "debug_email_code", "string", false},
    {"RegisterRequest", 1, "name", "string", false},
    {"RegisterRequest", 2, "email", "string", false},
    {"RegisterRequest", 3, "password", "string", false},
    {"RegisterRequest", 4, "username", "string", false},
    {"RegisterRequest", 5, "accepted_terms", "bool", false},
    {"LoginRequest", 1, "email", "string", false},
    {"LoginRequest", 2, "password", "string", false},
    {"VerifyTotpRequest", 1, "pending_token", "string", false},
    {"VerifyTotpRequest", 2, "code", "string", false},
    {"VerifyEmailRequest", 1, "pending_token", "string", false},
    {"VerifyEmailRequest", 2, "code", "string", false},
    {"ResendEmailCodeRequest", 1, "pending_token", "string", false},
};
// clang-format on

std::string typeOf(const FieldDescriptor &field) {
    // Turns a descriptor's type into the spelling used in kFields. Messages and enums need their
    // own cases because type_name() gives just "message" or "enum" for them and would not tell one
    // message type from another.
    switch (field.type()) {
    case FieldDescriptor::TYPE_MESSAGE: return field.message_type()->full_name();
    // The prefix keeps an enum apart from a message, since both full names have the form
    // "tolvar.Name".
    case FieldDescriptor::TYPE_ENUM: return "enum " + field.enum_type()->full_name();
    // The scalar kinds, under their .proto names: "string", "int32", "bytes" and so on.
    default: return field.type_name();
    }
}

// Gathers the messages of the six files, file by file in kFiles order and by declaration within a
// file. The pointers belong to the descriptor pool, so the vector can be copied or dropped freely.
std::vector<const Descriptor *> allMessages() {
    std::vector<const Descriptor *> messages;
    for (const FileRow &row : kFiles) {
        // One message is enough to reach its whole file, so the probe may name whichever message
        // is handy.
        const FileDescriptor *file = row.probe()->file();
        // Visits top-level messages and does not descend. That is complete only because the first
        // test insists that no message has nested types.
        for (int i = 0; i < file->message_type_count(); ++i) messages.push_back(file->message_type(i));
    }
    return messages;
}

// Compares each file with its row, then the sums over the files with fixed totals. Most checks are
// EXPECT, so one run can report several differences within a file.
TEST(Schema, FilesHaveTheirMessagesEnumsAndService) {
    int messages = 0;
    int enums = 0;
    for (const FileRow &row : kFiles) {
        SCOPED_TRACE(row.name);
        const FileDescriptor *file = row.probe()->file();
        // The name is the path protoc was given relative to its import root, so generating the
        // files from another root, with a directory in front, would fail here.
        EXPECT_EQ(file->name(), row.name);
        EXPECT_EQ(file->package(), "tolvar");
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
        EXPECT_EQ(file->message_type_count(), row.messages);
        // Restarted for each file, unlike the totals declared above the loop.
        int fields = 0;
        int withoutFields = 0;
        for (int i = 0; i < file->message_type_count(); ++i) {
            const Descriptor *message = file->message_type(i);
            fields += message->field_count();
            withoutFields += message->field_count() == 0 ? 1 : 0;
            // Nested messages would escape allMessages and the counts here, so their absence is
            // checked and not assumed. The next line does the same for enums declared inside a
            // message.
            EXPECT_EQ(message->nested_type_count(), 0) << message->name();
            EXPECT_EQ(message->enum_type_count(), 0) << message->name();
            // protobuf wraps each proto3 optional scalar in a synthetic oneof. The "real" count
            // leaves those out; the plain oneof count would be above zero for nearly every message
            // of this schema.
            EXPECT_EQ(message->real_oneof_decl_count(), 0) << message->name();
        }
        EXPECT_EQ(fields, row.fields);
        EXPECT_EQ(withoutFields, row.messagesWithoutFields);

        std::vector<std::string> enumNames;
        for (int i = 0; i < file->enum_type_count(); ++i) {
            enumNames.push_back(file->enum_type(i)->name());
            // An enum field that was not set reads as zero, so the first declared value must be
            // the one with the number 0. Index 0 exists because an enum needs at least one value.
            EXPECT_EQ(file->enum_type(i)->value(0)->number(), 0) << file->enum_type(i)->name();
        }
        // Also covers files without enums: both vectors are then empty.
        EXPECT_EQ(enumNames, row.enums);

        // ASSERT, because service(0) is read next. On failure it leaves the whole test, so the
        // files after this one go unchecked in that run.
        ASSERT_EQ(file->service_count(), 1);
        EXPECT_EQ(file->service(0)->full_name(), std::string("tolvar.") + row.service);
        EXPECT_EQ(file->service(0)->method_count(), row.methods);

        std::set<std::string> imports;
        // dependency() lists what the file imports itself, not what its imports bring in.
        for (int i = 0; i < file->dependency_count(); ++i) imports.insert(file->dependency(i)->name());
        EXPECT_EQ(imports, row.imports);
        messages += file->message_type_count();
        enums += file->enum_type_count();
    }
    // The sum of the messages column. It catches a row dropped from kFiles, which the loop alone
    // would not notice.
    EXPECT_EQ(messages, 310);
    // Three in calls.proto, one in gifts.proto and two in stories.proto.
    EXPECT_EQ(enums, 6);
}

// Looks every row up in the pool by its full name and compares both message types and the
// streaming kind. The counts at the end work the other way round and catch methods that the table
// does not list.
TEST(Schema, MethodsHaveTheirRequestReplyAndKind) {
    // The results are not used; the calls make sure each file's descriptors are there before the
    // pool is searched by name.
    for (const FileRow &row : kFiles) row.probe();
    // Rows seen per service. Looking up a service without rows creates a zero, so a forgotten
    // service shows as 0 against its expected count.
    std::map<std::string, int> perService;
    for (const MethodRow &row : kMethods) {
        SCOPED_TRACE(std::string(row.service) + "/" + row.method);
        // Descriptor names are joined by dots, as in "tolvar.ChatService.SendMessage", while the
        // path of a call on the wire is "/tolvar.ChatService/SendMessage".
        const auto *method = pool().FindMethodByName(std::string("tolvar.") + row.service + "." + row.method);
        // Stops at a missing method, since the pointer is dereferenced below; the trace names the
        // row.
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->input_type()->full_name(), std::string("tolvar.") + row.request);
        EXPECT_EQ(method->output_type()->full_name(), std::string("tolvar.") + row.reply);
        EXPECT_EQ(method->server_streaming(), row.isServerStreaming);
        // Requires one request per call throughout the schema, so neither client streaming nor
        // bidirectional methods may appear.
        EXPECT_FALSE(method->client_streaming());
        ++perService[row.service];
    }
    // The sum of the methods column in kFiles: 45 + 10 + 78 + 16 + 33 + 12.
    EXPECT_EQ(std::size(kMethods), 194u);
    // Together with the per-file method counts this leaves no method outside the table.
    for (const FileRow &row : kFiles) EXPECT_EQ(perService[row.service], row.methods) << row.service;
}

// Sorts every field of the schema into a kind and compares the tally. The expected counts add up
// to 1193, which is also the sum of the fields column, 240 + 42 + 568 + 101 + 162 + 80, so a new
// field has to be entered in both places.
TEST(Schema, FieldKindsAcrossTheSchema) {
    // Keys look like "string", "repeated string" or "packed repeated double". The message or enum
    // type's own name is left out, so fields of different message types share one count.
    std::map<std::string, int> kinds;
    for (const Descriptor *message : allMessages()) {
        for (int i = 0; i < message->field_count(); ++i) {
            const FieldDescriptor &field = *message->field(i);
            SCOPED_TRACE(field.full_name());
            // A map is encoded as a repeated nested entry message, so without this check it could
            // pass for an ordinary repeated message in the tally.
            EXPECT_FALSE(field.is_map());
            // proto3 has no explicit defaults: an unset field reads as zero, false or empty.
            EXPECT_FALSE(field.has_default_value());
            std::string kind;
            if (field.type() == FieldDescriptor::TYPE_MESSAGE) {
                kind = "message";
            } else if (field.type() == FieldDescriptor::TYPE_ENUM) {
                kind = "enum";
            } else {
                kind = field.type_name();
            }
            // Singular and repeated fields follow different rules: packing matters for repeated
            // ones, presence for singular ones.
            if (field.is_repeated()) {
                kind = (field.is_packed() ? "packed repeated " : "repeated ") + kind;
                // Strings, bytes and messages cannot be packed, while proto3 packs repeated
                // numbers by default. The check thus admits double as the only packed type: a new
                // repeated int32 would be packed without being a double, and fail.
                EXPECT_EQ(field.is_packed(), field.type() == FieldDescriptor::TYPE_DOUBLE);
            } else {
                // Every singular field has explicit presence: scalars are declared optional.
                EXPECT_TRUE(field.has_presence());
                // Message fields are exempt because they track presence without the keyword. A
                // proto3 scalar has presence only if it is declared optional; without that, an
                // unset int32 could not be told from a 0 that was sent.
                if (field.type() != FieldDescriptor::TYPE_MESSAGE) {
                    EXPECT_TRUE(field.has_optional_keyword());
                }
            }
            // A kind seen for the first time starts from zero.
            ++kinds[kind];
            // Ties the four float fields of the tally to one message, so a float elsewhere is
            // reported by name, not just as a changed count.
            if (field.type() == FieldDescriptor::TYPE_FLOAT) {
                EXPECT_EQ(message->name(), "StoryArea");
            }
        }
    }
    // bool counts 131: StoriesResponse has no field 5.
    const std::map<std::string, int> expected = {
        {"string", 684},         {"bool", 131},
        {"int64", 118},          {"int32", 76},
        {"uint32", 5},           {"float", 4},
        {"bytes", 16},           {"enum", 8},
        {"message", 58},         {"repeated message", 60},
        {"repeated string", 32}, {"packed repeated double", 1},
    };
    // Compares whole maps, so a kind that is new or has vanished fails just as a wrong count does.
    EXPECT_EQ(kinds, expected);
}

// Guards the gaps in the numbering. protoc rejects a field that takes a reserved number, so a gap
// cannot be filled by accident and clash with a peer that gives the number another meaning.
TEST(Schema, UnusedFieldNumbersAreReserved) {
    struct Row {
        const char *message;
        // Together with the fields these close the numbering. Message has 38 fields and reserves 3
        // + 4 numbers, which accounts for 1 to 45; SendRequest has 18 and reserves 9, which
        // accounts for 1 to 27; Chat has 43 and reserves 7, which accounts for 1 to 50.
        std::vector<std::pair<int, int>> ranges;  // inclusive
    };
    const Row rows[] = {
        {"tolvar.Message", {{37, 39}, {41, 44}}},
        {"tolvar.Chat", {{43, 49}}},
        {"tolvar.SendRequest", {{17, 25}}},
        {"tolvar.StoriesResponse", {{5, 5}}},
    };
    // The names in this table are already full, so they go to the pool without a prefix.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message);
        const Descriptor *message = pool().FindMessageTypeByName(row.message);
        ASSERT_NE(message, nullptr);
        std::vector<std::pair<int, int>> ranges;
        // protobuf stores a range with an exclusive end: "reserved 37 to 39" comes back as start
        // 37 and end 40, and the subtraction gives {37, 39}. The single number 5 comes back as 5
        // and 6 and gives {5, 5}.
        for (int i = 0; i < message->reserved_range_count(); ++i)
            ranges.emplace_back(message->reserved_range(i)->start, message->reserved_range(i)->end - 1);
        // Order matters here: the ranges are compared as the .proto file declares them.
        EXPECT_EQ(ranges, row.ranges);
    }
}

// Checks the field table in both directions: each row must match a field of its message, and each
// message named must have as many fields as it has rows. The 173 rows cover 12 messages; fields of
// other messages are checked by kind and count alone.
TEST(Schema, FieldTablesOfTheMainRoad) {
    for (const FileRow &row : kFiles) row.probe();
    // Rows per message, which also serves as the list of the messages to compare at the end.
    std::map<std::string, int> rowsPerMessage;
    for (const FieldRow &row : kFields) {
        SCOPED_TRACE(std::string(row.message) + "." + row.name);
        const Descriptor *message = pool().FindMessageTypeByName(std::string("tolvar.") + row.message);
        ASSERT_NE(message, nullptr);
        // Looked up by number and then compared by name, so a field that has moved to another
        // number is reported as missing or under the wrong name.
        const FieldDescriptor *field = message->FindFieldByNumber(row.number);
        // Needed before the dereferences below. It ends the test at the first missing field, so
        // later rows are not checked in that run.
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->name(), row.name);
        // Compares the spelled-out type, so replacing one message type by another fails even
        // though both are encoded the same way.
        EXPECT_EQ(typeOf(*field), row.type);
        // A singular and a repeated string have the same type name, so the type check alone would
        // miss this change.
        EXPECT_EQ(field->is_repeated(), row.isRepeated);
        ++rowsPerMessage[row.message];
    }
    // No field beyond the table.
    for (const auto &[name, count] : rowsPerMessage)
        EXPECT_EQ(pool().FindMessageTypeByName("tolvar." + name)->field_count(), count) << name;
    // A message without fields has no row in the table, so the loop above does not reach it and
    // its emptiness needs a check of its own.
    EXPECT_EQ(pool().FindMessageTypeByName("tolvar.MeRequest")->field_count(), 0);
}

}  // namespace

}  // namespace schema_test
