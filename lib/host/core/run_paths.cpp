// The run's outputs and its key script file, named as the person named them, compared pairwise.
#include "host/core/run_paths.h"

#include <string>
#include <variant>
#include <vector>

#include "host/core/same_file.h"

namespace host {

namespace {

struct Named {
    std::string how; // as the person wrote it
    std::string path;
    bool fromScript; // a <shot:> or <dump:> of the key script
};

} // namespace

Status pathsApart(const Options& options, const KeyScript& script) {
    std::vector<Named> named;
    auto option = [&](const char* name, const std::string& value, std::size_t pathFrom = 0) {
        if (!value.empty()) named.push_back({std::string(name) + "=" + value, value.substr(pathFrom), false});
    };
    option("--record", options.record);
    option("--video", options.video);
    option("--screenshot", options.screenshot);
    if (options.keys && options.keys->starts_with('@')) option("--keys", *options.keys, 1);
    if (!named.empty()) // the script's outputs can only meet the options' ones
        for (const ScriptItem& item : script) {
            if (auto* shot = std::get_if<Shot>(&item))
                named.push_back({"<shot:" + shot->path + "> in the key script", shot->path, true});
            else if (auto* dump = std::get_if<Dump>(&item))
                named.push_back({"<dump:" + dump->path + "> in the key script", dump->path, true});
        }
    for (std::size_t i = 0; i < named.size(); ++i)
        for (std::size_t j = i + 1; j < named.size(); ++j)
            if (!(named[i].fromScript && named[j].fromScript) && namesSameFile(named[i].path, named[j].path))
                return Failure{named[i].how + " and " + named[j].how + " name the same file"};
    return {};
}

} // namespace host
