// The libmpv functions the program calls, opened from the library on first use. Linked at start,
// libmpv brings its decoders, filters, speech voices and output drivers into every process,
// some thirty megabytes of pages, also in a window that never plays anything; opened here, they
// load with the first player or sound. Every caller keeps calling the library's own names.

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

#include <QLoggingCategory>

#include <dlfcn.h>

namespace mpv_loader {

// The category string is the same as in mpv_player.cpp, so one logging rule switches the messages
// of both.
Q_LOGGING_CATEGORY(lcMpvLoader, "hadrel.platform.media_player")

void *library() {
    // Opened once, on whichever thread asks first (a static's set-up is thread-safe), and never
    // closed: players and their threads may live until the process ends.
    static void *const handle = [] {
        // RTLD_NOW resolves the library's symbols here, so a missing dependency fails at this one
        // place and not in a later call. RTLD_LOCAL keeps its names out of the global scope, where
        // this program defines functions of the same names.
        void *opened = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
        // The warning appears once per process, because a failed open is kept like a successful
        // one and is not tried again. dlerror has to be read before another dl call replaces its
        // text.
        if (!opened) qCWarning(lcMpvLoader) << "libmpv could not be opened; nothing plays:" << dlerror();
        return opened;
    }();
    return handle;
}

/// The library's function `name` of the type of `Fn`, or null without the library.
template <typename Fn>
Fn *symbol(const char *name) {
    // The look-up goes through this handle and not the global scope, where dlsym could find the
    // wrapper below and make it call itself.
    void *lib = library();
    // A library that lacks a single function gives null for that name alone, so just that wrapper
    // takes its fallback while the others work.
    return lib ? reinterpret_cast<Fn *>(dlsym(lib, name)) : nullptr;
}

}  // namespace mpv_loader

extern "C" {

unsigned long mpv_client_api_version(void) {
    // decltype takes the signature from the mpv header, so the pointer cannot drift from the
    // declaration. The static keeps the result of the first look-up, null included; the wrappers
    // below repeat this pattern, and the string must match the function's name exactly.
    static auto *const real = mpv_loader::symbol<decltype(mpv_client_api_version)>("mpv_client_api_version");
    return real ? real() : 0;
}

const char *mpv_error_string(int error) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_error_string)>("mpv_error_string");
    // Both results are static strings, so a caller must not free them.
    return real ? real(error) : "libmpv is not available";
}

void mpv_free(void *data) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_free)>("mpv_free");
    // Without the library mpv_get_property_string gives null, so there is no string of mpv's left
    // to release here.
    if (real) real(data);
}

mpv_handle *mpv_create(void) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_create)>("mpv_create");
    // Null is mpv's own sign of failure. MpvMediaEngine::initialize turns it into an exception,
    // and makeHandle passes it on as a player without a handle.
    return real ? real() : nullptr;
}

int mpv_initialize(mpv_handle *ctx) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_initialize)>("mpv_initialize");
    // The error code is negative like mpv's other errors, so a caller's test for a result below
    // zero also covers a library that could not be opened.
    return real ? real(ctx) : MPV_ERROR_UNINITIALIZED;
}

void mpv_destroy(mpv_handle *ctx) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_destroy)>("mpv_destroy");
    if (real) real(ctx);
}

void mpv_terminate_destroy(mpv_handle *ctx) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_terminate_destroy)>("mpv_terminate_destroy");
    if (real) real(ctx);
}

int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_set_option_string)>("mpv_set_option_string");
    return real ? real(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command(mpv_handle *ctx, const char **args) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_command)>("mpv_command");
    return real ? real(ctx, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_async(mpv_handle *ctx, uint64_t reply_userdata, const char **args) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_command_async)>("mpv_command_async");
    // A negative result means that no reply event will follow, so the caller must drop the request
    // it registered under reply_userdata instead of waiting for it.
    return real ? real(ctx, reply_userdata, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_string(mpv_handle *ctx, const char *name, const char *data) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_set_property_string)>("mpv_set_property_string");
    return real ? real(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_set_property_async)>("mpv_set_property_async");
    return real ? real(ctx, reply_userdata, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

char *mpv_get_property_string(mpv_handle *ctx, const char *name) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_get_property_string)>("mpv_get_property_string");
    // The string belongs to the caller, who gives it back through mpv_free; null also stands for a
    // property that could not be read.
    return real ? real(ctx, name) : nullptr;
}

int mpv_get_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_get_property_async)>("mpv_get_property_async");
    return real ? real(ctx, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

int mpv_observe_property(mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_observe_property)>("mpv_observe_property");
    return real ? real(mpv, reply_userdata, name, format) : MPV_ERROR_UNINITIALIZED;
}

int mpv_request_event(mpv_handle *ctx, mpv_event_id event, int enable) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_request_event)>("mpv_request_event");
    return real ? real(ctx, event, enable) : MPV_ERROR_UNINITIALIZED;
}

mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_wait_event)>("mpv_wait_event");
    static mpv_event none{};  // MPV_EVENT_NONE: nothing happened
    // The fallback event is static because the caller reads it through the returned pointer. Its
    // id ends a drain loop at the first turn, and the timeout is not waited out.
    return real ? real(ctx, timeout) : &none;
}

void mpv_set_wakeup_callback(mpv_handle *ctx, void (*cb)(void *d), void *d) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_set_wakeup_callback)>("mpv_set_wakeup_callback");
    if (real) real(ctx, cb, d);
}

int64_t mpv_get_time_us(mpv_handle *ctx) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_get_time_us)>("mpv_get_time_us");
    return real ? real(ctx) : 0;
}

int mpv_stream_cb_add_ro(mpv_handle *ctx, const char *protocol, void *user_data, mpv_stream_cb_open_ro_fn open_fn) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_stream_cb_add_ro)>("mpv_stream_cb_add_ro");
    return real ? real(ctx, protocol, user_data, open_fn) : MPV_ERROR_UNINITIALIZED;
}

int mpv_render_context_create(mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_render_context_create)>("mpv_render_context_create");
    // Without the library *res is left as it was, so the caller must test the result before using
    // the context.
    return real ? real(res, mpv, params) : MPV_ERROR_UNINITIALIZED;
}

int mpv_render_context_get_info(mpv_render_context *ctx, mpv_render_param param) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_render_context_get_info)>("mpv_render_context_get_info");
    // On the fallback path nothing is written through param, so its target keeps the value it had.
    return real ? real(ctx, param) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback,
                                            void *callback_ctx) {
    static auto *const real =
        mpv_loader::symbol<decltype(mpv_render_context_set_update_callback)>("mpv_render_context_set_update_callback");
    if (real) real(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context *ctx) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_render_context_update)>("mpv_render_context_update");
    // The result is a set of flags; zero has none set, so the caller sees no new frame to draw.
    return real ? real(ctx) : 0;
}

int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_render_context_render)>("mpv_render_context_render");
    return real ? real(ctx, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_free(mpv_render_context *ctx) {
    static auto *const real = mpv_loader::symbol<decltype(mpv_render_context_free)>("mpv_render_context_free");
    // A context can come only from a successful create, so without the library there is nothing to
    // free.
    if (real) real(ctx);
}

}  // extern "C"
