// Picks the overload of a remote call that fits its arguments.
#include "platform/net/RpcReceiver.h"

namespace sk {

RpcResult RpcReceiver::receiveRpc(const std::string& name, const std::vector<NetValue>& args,
                                  const MessageInfo& info) {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return RpcResult::NoSuchMethod;
    for (auto& h : it->second)
        if (h(args, info)) return RpcResult::Called;
    return RpcResult::ArgumentsDoNotMatch;
}

}  // namespace sk
