#pragma once

#include <glib-object.h>

#include <memory>

// Owning handles for GLib objects, so every reference is released on every path.
namespace quillora::platform {

struct ObjectUnref {
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};

// One strong reference to a GObject.
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

// Takes over a reference the caller already owns (a constructor's full reference).
template <typename T>
Object<T> adopt(T* object) {
  return Object<T>(object);
}

// Takes a reference of our own, sinking a floating one (widgets before they are packed).
template <typename T>
Object<T> take(T* object) {
  return Object<T>(static_cast<T*>(g_object_ref_sink(object)));
}

struct Free {
  void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using String = std::unique_ptr<char, Free>;

struct ErrorFree {
  void operator()(GError* error) const noexcept { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct BytesUnref {
  void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using Bytes = std::unique_ptr<GBytes, BytesUnref>;

// A weak pointer handed to a GLib callback as its user data: a reply or timer that comes after
// the object has gone finds nothing. GLib frees it through `release`, a GDestroyNotify; a
// callback that runs once frees it with `take`.
template <typename T>
struct WeakData {
  static gpointer make(const std::shared_ptr<T>& object) {
    return std::make_unique<std::weak_ptr<T>>(object).release();
  }
  static std::shared_ptr<T> find(gpointer data) { return static_cast<std::weak_ptr<T>*>(data)->lock(); }
  static void release(gpointer data) { std::unique_ptr<std::weak_ptr<T>>(static_cast<std::weak_ptr<T>*>(data)); }
  static std::shared_ptr<T> take(gpointer data) {
    auto object = find(data);
    release(data);
    return object;
  }
};

}  // namespace quillora::platform
