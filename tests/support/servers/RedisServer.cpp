// The throwaway Redis server: started with persistence off on a private socket.
#include "support/servers/RedisServer.h"

#include <hiredis/hiredis.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "platform/core/Str.h"

namespace sk::test {

// Runs a redis-server child process on a Unix socket in a temporary folder and talks to it through
// hiredis. start() launches it and polls with command() until PING is answered; stop() kills it
// but keeps the folder, so start() can bring an empty server back at the same address. The folder
// goes with the object.
RedisServer::RedisServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skirmish-redis-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
}

RedisServer::~RedisServer() {
    stop();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

bool RedisServer::installed() {
    return !findProgram("redis-server").empty();
}

Status RedisServer::start() {
    if (dir_.empty()) return fail("cannot create a temporary folder for Redis");
    if (process_.running()) return {};
    std::error_code ec;
    // A killed server cannot remove its socket file, so one may remain from the previous run.
    std::filesystem::remove(socket(), ec);
    const auto log = dir_ / "redis.log";
    // Port 0 turns TCP off; the empty save rule and appendonly no keep data off the disk.
    if (!process_.start({"redis-server", "--port", "0", "--unixsocket", socket().string(), "--save", "",
                         "--appendonly", "no", "--dir", dir_.string()},
                        log))
        return fail("cannot start redis-server");
    // 500 rounds with 10 ms pauses give the server about five seconds. Checking the process first
    // reports an early exit at once, with its log.
    for (int i = 0; i < 500; ++i) {
        if (!process_.running()) return fail(str("redis-server stopped at once:\n", logText(log)));
        auto pong = command({"PING"});
        if (pong.ok() && *pong == "PONG") return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fail(str("redis-server did not answer on ", socket().string(), ":\n", logText(log)));
}

void RedisServer::stop() {
    process_.stop(SIGKILL);
}

Result<std::string> RedisServer::command(const std::vector<std::string>& args) {
    redisContext* c = redisConnectUnix(socket().c_str());
    // hiredis returns null when it cannot allocate a context; other failures come as a context
    // with err set, which still has to be freed.
    if (!c || c->err) {
        std::string why = c ? c->errstr : "out of memory";
        if (c) redisFree(c);
        return fail(why);
    }
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& a : args) {
        // Passing lengths lets arguments hold spaces or zero bytes. The pointers refer into args,
        // which outlives the call.
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    auto* r = static_cast<redisReply*>(
        redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()));
    if (!r) {
        std::string why = c->errstr;
        redisFree(c);
        return fail(why);
    }
    std::string out;
    if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)
        out.assign(r->str, r->len);
    else if (r->type == REDIS_REPLY_INTEGER)
        out = std::to_string(r->integer);
    else if (r->type == REDIS_REPLY_ARRAY) {
        // Only string elements are kept, joined by newlines: "a" and "b" give "a\nb". A nil reply
        // matches no branch and gives "".
        for (size_t i = 0; i < r->elements; ++i)
            if (r->element[i]->type == REDIS_REPLY_STRING) {
                if (i) out += '\n';
                out.append(r->element[i]->str, r->element[i]->len);
            }
    }
    const bool error = r->type == REDIS_REPLY_ERROR;
    // Copied out first, since freeReplyObject releases the text.
    std::string err = error ? std::string(r->str, r->len) : "";
    freeReplyObject(r);
    redisFree(c);
    if (error) return fail(err);
    return out;
}

}  // namespace sk::test
