#pragma once
// Names of the six service clients, usable in headers without gRPC or the generated code: each is
// an RpcClient (rpc_bridge.h) of one generated service, completed in .cpp files of services/.

namespace tolvar {
class AuthService;
class CallService;
class ChatService;
class GiftsService;
class GuildService;
class StoriesService;
}  // namespace tolvar

template <typename Service>
class RpcClient;

using AuthServiceClient = RpcClient<tolvar::AuthService>;
using CallServiceClient = RpcClient<tolvar::CallService>;
using ChatServiceClient = RpcClient<tolvar::ChatService>;
using GiftsServiceClient = RpcClient<tolvar::GiftsService>;
using GuildServiceClient = RpcClient<tolvar::GuildService>;
using StoriesServiceClient = RpcClient<tolvar::StoriesService>;
