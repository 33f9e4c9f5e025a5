#include "files/shared_files.h"

#include "ground/session.h"

namespace mx {

// The Session owns its open files; they are made and closed here, where their type is known.
Session::Session(Platform& p)
    : openFiles_(std::make_unique<SharedFiles>()), platform(p), files(*openFiles_) {}

Session::~Session() = default;

}  // namespace mx
