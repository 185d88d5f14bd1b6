#include "sys/StatxBatch.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <system_error>

namespace marv {

namespace {

// Below this many names a part, a thread costs more than it saves.
constexpr std::size_t kNamesPerThread = 512;
// The machine is shared: a few cores, not all of them. Eight threads
// against four on 8 cores (a dry run of 1,000,000 names on tmpfs, load
// 25-30, alternating): the same time, 6% more CPU time.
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

// How many parts a batch of `total` names is asked in.
std::size_t partsFor(std::size_t total)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min<std::size_t>(std::min(cores, kMostThreads), std::max<std::size_t>(1, total / kNamesPerThread));
}

// Starts a thread for each of parts [firstPart, parts) of the names; the
// parts no thread could be had for are asked here. The threads go to `helpers`.
void startParts(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
                std::vector<StatxAnswer>& answers, std::size_t firstPart, std::size_t parts,
                std::vector<std::thread>& helpers)
{
    const std::size_t total = names.size();
    const std::size_t each = (total + parts - 1) / parts;
    std::size_t part = firstPart;
    try {
        for (; part < parts; ++part) {
            const std::size_t from = std::min(total, part * each);
            const std::size_t to = std::min(total, from + each);
            helpers.emplace_back(askEach, directoryFd, std::cref(names), flags, mask, std::ref(answers), from, to);
        }
    } catch (const std::system_error&) {
        // No thread to be had: the parts without one are asked here.
        for (; part < parts; ++part)
            askEach(directoryFd, names, flags, mask, answers, std::min(total, part * each),
                    std::min(total, part * each + each));
    }
}

} // namespace

void StatxBatch::ask(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
                     std::vector<StatxAnswer>& answers)
{
    wait();
    const std::size_t total = names.size();
    const std::size_t parts = partsFor(total);
    if (parts <= 1) {
        askEach(directoryFd, names, flags, mask, answers, 0, total);
        return;
    }
    m_helpers.reserve(parts - 1);
    startParts(directoryFd, names, flags, mask, answers, 1, parts, m_helpers);
    askEach(directoryFd, names, flags, mask, answers, 0, std::min(total, (total + parts - 1) / parts));
    wait();
}

void StatxBatch::start(int directoryFd, const std::vector<const char*>& names, int flags, unsigned mask,
                       std::vector<StatxAnswer>& answers)
{
    wait();
    const std::size_t parts = partsFor(names.size());
    if (parts <= 1) {
        askEach(directoryFd, names, flags, mask, answers, 0, names.size());
        return;
    }
    m_helpers.reserve(parts);
    startParts(directoryFd, names, flags, mask, answers, 0, parts, m_helpers);
}

void StatxBatch::wait()
{
    for (std::thread& helper : m_helpers)
        helper.join();
    m_helpers.clear();
}

} // namespace marv
