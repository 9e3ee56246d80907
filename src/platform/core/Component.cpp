// Component basics: owner access, enabling, messages and sequences.
#include "platform/core/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// Links a component to its owner and keeps its enabled flag, message handlers and sequences. The
// accessors go through go_, so they need a component that is attached to an object. A sent message
// leaves through the owner, while a received one is looked up by name in handlers_. messageArgKind
// puts a payload's kind into words for the error logged when a typed handler gets the wrong kind.
const char* messageArgKind(const MessageArg& arg) {
    switch (arg.index()) {
        case 0:
            return "none";
        case 1:
            return "float";
        case 2:
            return "int";
        case 3:
            return "string";
        case 4:
            return "vector";
        case 5:
            return "object";
    }
    return "?";
}

Component::~Component() = default;

// Serves types without SK_COMPONENT, which overrides it with a literal. The returned pointer stays
// good when more names are added, because unordered_map does not move its elements.
const char* Component::typeName() const {
    // Demangled once per type; the cache lives as long as the process, like the type itself.
    thread_local std::unordered_map<const std::type_info*, std::string> names;
    const std::type_info& ti = typeid(*this);
    auto it = names.find(&ti);
    if (it == names.end()) {
        int status = 0;
        // Given no buffer, the demangler allocates one with malloc, so it is released with free.
        char* d = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
        std::string n = status == 0 && d ? d : ti.name();
        std::free(d);
        if (startsWith(n, "sk::")) n = n.substr(4);
        it = names.emplace(&ti, n).first;
    }
    return it->second.c_str();
}

Transform* Component::transform() const {
    return go_->transform();
}
World& Component::world() const {
    return go_->world();
}
Time& Component::time() const {
    return go_->world().time();
}
Random& Component::random() const {
    return go_->world().random();
}
Log& Component::log() const {
    return go_->world().log();
}
const std::string& Component::tag() const {
    return go_->tag;
}
bool Component::CompareTag(const std::string& t) const {
    return go_->tag == t;
}

// An unchanged flag returns early, so no refresh runs for it. A component without an owner just
// stores the flag.
void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (go_) go_->refreshLive();
}

// One handler per name: registering again replaces the earlier one.
void Component::onMessage(const std::string& name, std::function<void(const MessageArg&)> handler) {
    handlers_[name] = std::move(handler);
}

bool Component::receiveMessage(const std::string& name, const MessageArg& arg) {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return false;
    auto handler = it->second;  // the handler may replace itself
    handler(arg);
    return true;
}

void Component::messageKindMismatch(const std::string& name, const MessageArg& arg) {
    log().error(str("message \"", name, "\" to ", typeName(), " on \"", go_->name, "\" carried a ",
                    messageArgKind(arg), ", which its handler does not take"));
}

void Component::SendMessage(const std::string& name, const MessageArg& arg,
                            SendMessageOptions options) const {
    go_->SendMessage(name, arg, options);
}

SequenceHandle Component::startSequence(Sequence sequence, std::string label) {
    return world().startSequence(this, std::move(sequence), std::move(label));
}

// The owner is tested first because world() goes through go_.
void Component::stopAllSequences() {
    if (go_) world().stopSequences(this);
}

void Component::destroyed() {
    stopAllSequences();
    handlers_.clear();
    endLife();
}

}  // namespace sk
