#pragma once
// "/transcribe" of the local backend's web half: the demo voice note in Мира's chat is
// answered with a canned transcript, one event every 200 ms, then "event: done".

#include "demo_voice.h"
#include "fakes/fake_https_server.h"

namespace local_backend {

/// The streamed answer to a POST "/transcribe"; any other clip gets no words.
fakes::FakeHttpsServer::Response transcribeAnswer(const fakes::FakeHttpsServer::Request &request);

}  // namespace local_backend
