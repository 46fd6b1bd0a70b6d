#pragma once
// Ownership of GLib handles the moment they are received.
#include <memory>
#include <utility>

#include <glib-object.h>

namespace tarsel::shell {

// A reference-counted GObject pointer. `adopt` takes over a reference the caller owns;
// `ref` adds one.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* p) { return GObjectPtr(p); }
    static GObjectPtr ref(T* p) {
        return GObjectPtr(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
    }
    GObjectPtr(const GObjectPtr& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
    GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GObjectPtr() {
        if (p_) g_object_unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    explicit GObjectPtr(T* p) : p_(p) {}
    T* p_ = nullptr;
};

struct GVariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
// An owned GVariant.
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// Takes over a variant whether it came with a full reference (a call's reply) or a
// floating one (fresh from g_variant_new), so the holder owns it either way.
inline GVariantPtr adopt_variant(GVariant* v) {
    return GVariantPtr(v ? g_variant_take_ref(v) : nullptr);
}

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Out-holder for GError** parameters: `call(..., error.out())`.
class GErrorHolder {
public:
    GError** out() { return &raw_; }
    ~GErrorHolder() {
        if (raw_) g_error_free(raw_);
    }
    explicit operator bool() const { return raw_ != nullptr; }
    const char* message() const { return raw_ ? raw_->message : ""; }

private:
    GError* raw_ = nullptr;
};

}  // namespace tarsel::shell
