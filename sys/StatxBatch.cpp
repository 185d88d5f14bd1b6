#include "sys/StatxBatch.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <system_error>
#include <thread>

namespace marv {

namespace {

// Below this many names a part, a thread costs more than it saves.
constexpr std::size_t kNamesPerThread = 512;
// The machine is shared: a few cores, not all of them.
constexpr unsigned kMostThreads = 4;

void askEach(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
             std::vector<StatxAnswer>& answers, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        struct statx info {};
        StatxAnswer& answer = answers[i];
        answer.error = ::statx(directoryFd, names[i], flags, mask, &info) == 0 ? 0 : errno;
        answer.uid = info.stx_uid;
        answer.attributes = info.stx_attributes;
        answer.attributesMask = info.stx_attributes_mask;
    }
}

} // namespace

void StatxBatch::ask(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
                     std::vector<StatxAnswer>& answers)
{
    const std::size_t total = names.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = std::min<std::size_t>({std::size_t(std::min(cores, kMostThreads)),
                                                     std::max<std::size_t>(1, total / kNamesPerThread)});
    if (parts <= 1) {
        askEach(directoryFd, names, flags, mask, answers, 0, total);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    const std::size_t each = (total + parts - 1) / parts;
    try {
        for (std::size_t part = 1; part < parts; ++part) {
            const std::size_t from = std::min(total, part * each);
            const std::size_t to = std::min(total, from + each);
            helpers.emplace_back(askEach, directoryFd, std::cref(names), flags, mask, std::ref(answers), from, to);
        }
    } catch (const std::system_error&) {
        // No thread to be had: the parts without one are asked here.
        for (std::size_t part = helpers.size() + 1; part < parts; ++part)
            askEach(directoryFd, names, flags, mask, answers, std::min(total, part * each),
                    std::min(total, part * each + each));
    }
    askEach(directoryFd, names, flags, mask, answers, 0, std::min(total, each));
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace marv
