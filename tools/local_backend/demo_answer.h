#pragma once
// One answer of a demo service's book (the gifts, the stories): a reply's bytes, or a status with
// its message, turned into the fake backend's reply where a call is served.

#include "fakes/fake_backend.h"

#include <string>

namespace local_backend {

struct BookAnswer {
    grpc::StatusCode code = grpc::StatusCode::OK;
    std::string message;
    std::string body;

    bool ok() const { return code == grpc::StatusCode::OK; }
    template <typename M>
    M as() const {
        M reply;
        reply.ParseFromString(body);
        return reply;
    }
    fakes::FakeReply reply() const {
        if (!ok()) return fakes::FakeReply{grpc::Status(code, message), {}, {}};
        fakes::FakeReply r;
        r.body = body;
        return r;
    }
};

}  // namespace local_backend
