// Remote-call receivers: a component registers its methods by name (usually in Awake), with typed
// arguments and optionally a trailing `const MessageInfo&`. Several methods may share a name; the one
// whose argument count and kinds match the call is run.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/net/NetConvert.h"

namespace sk {

class NetworkView;
class NetworkClient;

// Who sent a call or a stream, and when.
struct MessageInfo {
    NetPlayer sender;
    double timestamp = 0;  // server time in seconds
    Ref<NetworkView> view;
    NetworkClient* network = nullptr;
};

// The room's player for an actor number (an empty record with that number when he has left).
NetPlayer resolvePlayer(const MessageInfo& info, int actorNumber);

template <class T>
bool fromNetValue(const NetValue& v, const MessageInfo& info, T& out) {
    if constexpr (std::is_same_v<T, NetPlayer>) {
        if (std::holds_alternative<std::monostate>(v)) return out = NetPlayer{}, true;
        if (auto* p = std::get_if<PlayerRef>(&v)) return out = resolvePlayer(info, p->actorNumber), true;
        return false;
    } else if constexpr (std::is_same_v<T, NetValue>) {
        return out = v, true;
    } else {
        return netValueAs(v, out);
    }
}

enum class RpcResult { Called, NoSuchMethod, ArgumentsDoNotMatch };

class RpcReceiver {
public:
    virtual ~RpcReceiver() = default;

    template <class C, class... A>
    void rpc(const std::string& name, void (C::*fn)(A...)) {
        C* self = static_cast<C*>(this);
        constexpr size_t n = sizeof...(A);
        if constexpr (lastIsInfo<A...>()) {
            handlers_[name].push_back([self, fn](const std::vector<NetValue>& args, const MessageInfo& info) {
                return call<true>(self, fn, args, info, std::make_index_sequence<n - 1>{});
            });
        } else {
            handlers_[name].push_back([self, fn](const std::vector<NetValue>& args, const MessageInfo& info) {
                return call<false>(self, fn, args, info, std::make_index_sequence<n>{});
            });
        }
    }
    bool handlesRpc(const std::string& name) const { return handlers_.count(name) > 0; }
    RpcResult receiveRpc(const std::string& name, const std::vector<NetValue>& args, const MessageInfo& info);

private:
    // True when the last parameter is `const MessageInfo&` (a method without parameters has none).
    template <class... A>
    static constexpr bool lastIsInfo() {
        if constexpr (sizeof...(A) == 0)
            return false;
        else
            return std::is_same_v<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>,
                                  const MessageInfo&>;
    }
    template <bool WithInfo, class C, class... A, size_t... I>
    static bool call(C* self, void (C::*fn)(A...), const std::vector<NetValue>& args, const MessageInfo& info,
                     std::index_sequence<I...>) {
        using Params = std::tuple<A...>;
        if (args.size() != sizeof...(I)) return false;
        std::tuple<std::remove_cvref_t<std::tuple_element_t<I, Params>>...> values;
        if (!(fromNetValue(args[I], info, std::get<I>(values)) && ...)) return false;
        if constexpr (WithInfo)
            (self->*fn)(std::get<I>(values)..., info);
        else
            (self->*fn)(std::get<I>(values)...);
        return true;
    }
    using Handler = std::function<bool(const std::vector<NetValue>&, const MessageInfo&)>;
    std::map<std::string, std::vector<Handler>> handlers_;
};

}  // namespace sk
