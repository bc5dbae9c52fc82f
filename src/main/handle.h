/*
 * Wraps the SQLite and GLib C handles the program takes in owning C++ types. Releaser turns a
 * release function given as a template argument into a deleter that skips null, Handle pairs that
 * deleter with std::unique_ptr, and GObjectPtr counts GObject references by hand so that copies
 * share one object.
 */
#pragma once
// Owners for every C handle the program takes, so that each early return
// releases what it took.
#include <memory>
#include <utility>

#include <glib-object.h>
#include <glib.h>
#include <sqlite3.h>

namespace quorvane {

// The release function is part of the type, so the deleter holds no data and no function pointer
// is stored with each handle.
template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* pointer) const noexcept {
    if (pointer) Release(pointer);
  }
};

template <class T, auto Release>
using Handle = std::unique_ptr<T, Releaser<Release>>;

inline void close_connection(sqlite3* db) noexcept { sqlite3_close(db); }
inline void finalize_statement(sqlite3_stmt* statement) noexcept { sqlite3_finalize(statement); }
inline void free_gchar(gchar* text) noexcept { g_free(text); }

using SqliteDb = Handle<sqlite3, close_connection>;
using SqliteStatement = Handle<sqlite3_stmt, finalize_statement>;
using GcharPtr = Handle<gchar, free_gchar>;

// Ref-counting pointer for GObjects: adopts one reference, unrefs on drop.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller already owns, without adding one; ref() is the way in for a
  // borrowed pointer.
  explicit GObjectPtr(T* adopted) : object_(adopted) {}
  static GObjectPtr ref(T* borrowed) {
    if (borrowed) g_object_ref(borrowed);
    return GObjectPtr(borrowed);
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // Taking the argument by value serves both copy and move assignment; the old object is unreffed
  // when the by-value argument is destroyed, and self-assignment leaves the count unchanged.
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_) g_object_unref(object_);
  }
  T* get() const { return object_; }
  // Hands the reference to the caller, who must unref it; this pointer is left empty.
  T* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace quorvane
