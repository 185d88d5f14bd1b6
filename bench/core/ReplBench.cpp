// repl on adversarial names: times at two sizes four times apart and the
// ratio between them (near-linear cost keeps it close to 4); then the cost
// of absurd texts on names of file-name length, which end too long.
#include "core/NameRewrite.h"
#include "core/NameRule.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The clock stands still while the thread is blocked or preempted and its start is arbitrary for
// this use, so a reading is useful only when subtracted from a later one taken on the same thread.
double threadMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The shortest of several runs, in CPU time of this thread: the machines
// are shared, and wall-clock time mostly measures the neighbours.
double bestMilliseconds(const std::function<void()>& work, int runs)
{
    // Higher than a real run takes, so the first run replaces it; with `runs` at 0 it would come
    // back unchanged.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double start = threadMilliseconds();
        work();
        best = std::min(best, threadMilliseconds() - start);
    }
    return best;
}

// One rewrite tried at several sizes: `listed` builds the name for a given n, while the two texts
// stay fixed, so that only the name's length varies between timings.
struct Adversary {
    const char* what;
    std::function<std::string(std::size_t)> listed;
    std::string search;
    std::string replacement;
};

std::string repeat(std::size_t n, char c) { return std::string(n, c); }

} // namespace

// The verdicts are only printed: the exit status is 0 even when one of them says NO.
int main()
{
    const std::vector<Adversary> adversaries{
        {"a^n, aa -> a", [](std::size_t n) { return repeat(n, 'a'); }, "aa", "a"},
        {"a^n b, ab -> b", [](std::size_t n) { return repeat(n, 'a') + "b"; }, "ab", "b"},
        {"a^n, a -> (empty)", [](std::size_t n) { return repeat(n, 'a'); }, "a", ""},
        {"a^n, a^16 -> a^15", [](std::size_t n) { return repeat(n, 'a'); }, repeat(16, 'a'), repeat(15, 'a')},
        {"(ab)^n, abab -> ab", [](std::size_t n) {
             // Appends whole pairs until n is reached, so an odd n gives one byte more; the sizes
             // used below are even and are met exactly.
             std::string s;
             while (s.size() < n) s += "ab";
             return s;
         }, "abab", "ab"},
        {"a^n, a -> bc (grows, ends)", [](std::size_t n) { return repeat(n, 'a'); }, "a", "bc"},
        {"a^n, aa -> aab (one pass)", [](std::size_t n) { return repeat(n, 'a'); }, "aa", "aab"},
        {"a^n b, ab -> bbaa (to the bound)", [](std::size_t n) { return repeat(n, 'a') + "b"; }, "ab", "bbaa"},
        {"x^n, no occurrence", [](std::size_t n) { return repeat(n, 'x'); }, "ab", "b"},
    };
    std::printf("repl on adversarial names (thread CPU time, best of 7; ratio = time(4n) / time(n), near-linear <= 5)\n");
    std::printf("%-34s %12s %12s %12s %7s\n", "case", "64 KiB ms", "256 KiB ms", "1 MiB ms", "ratio");
    bool allNearLinear = true;
    for (const Adversary& a : adversaries) {
        double times[3];
        // Each size is four times the one before; the 64 KiB time is printed for comparison, but
        // the ratio takes only the last two.
        const std::size_t sizes[3] = {64u << 10, 256u << 10, 1u << 20};
        for (int i = 0; i < 3; ++i) {
            // Built before the timing starts, so that making a name of up to 1 MiB is not counted
            // as part of the rewrite.
            const std::string listed = a.listed(sizes[i]);
            times[i] = bestMilliseconds([&] {
                const std::string result = marv::repl(listed, a.search, a.replacement);
                // A string cannot be this long, so nothing is printed; the test gives the result a
                // use, so that the call is not optimised away.
                if (result.size() == std::string::npos)
                    std::puts("");
            }, 7);
        }
        // From 256 KiB to 1 MiB linear work gives 4, n log n about 4.4 (4 * 20 / 18) and quadratic
        // work 16, so the limit of 5 tells them apart. The lower bound on the divisor avoids
        // dividing by zero when the clock shows no time spent.
        const double ratio = times[2] / std::max(times[1], 1e-6);
        allNearLinear = allNearLinear && ratio <= 5.0;
        std::printf("%-34s %12.3f %12.3f %12.3f %7.2f\n", a.what, times[0], times[1], times[2], ratio);
    }
    std::printf("near-linear (every ratio <= 5): %s\n", allNearLinear ? "yes" : "NO");

    // Absurd texts over names of file-name length: each is too long for any
    // volume, and costs what it takes to know that, not what the whole name
    // or the endless growth would.
    struct AbsurdName {
        const char* what;
        std::string listed;
        std::string search;
        std::string replacement;
    };
    const std::string mebibyte(1u << 20, 'x');
    // The third case ends because moving one a past the b's doubles them: 13 a's turn one b into
    // 2^13 = 8192, and with the 13 a's that makes 8205 bytes. The fourth would need 255 MiB if its
    // name were built in full.
    const std::vector<AbsurdName> absurd{
        {"aab.txt, ab -> bbaa (endless)", "aab.txt", "ab", "bbaa"},
        {"IMG_0001.JPG, G_ -> G_G (endless, one pass)", "IMG_0001.JPG", "G_", "G_G"},
        {"13 a + b, ab -> bba (ends at 8205 B)", std::string(13, 'a') + "b", "ab", "bba"},
        {"255 a, a -> 1 MiB", std::string(255, 'a'), "a", mebibyte},
        {"255 a, a -> 1 MiB + /", std::string(255, 'a'), "a", mebibyte + "/"},
        {"aab, ab -> 1 MiB + a (grows past)", "aab", "ab", mebibyte + "a"},
        {"IMG_0001.JPG, 0 -> 0 + 4 KiB (one pass)", "IMG_0001.JPG", "0", "0" + std::string(4096, 'y')},
    };
    std::printf("\nabsurd texts on names of file-name length (thread CPU time, best of 7; goal well under 1 ms)\n");
    std::printf("%-44s %12s %10s %9s\n", "case", "us a name", "bytes", "too long");
    bool allFast = true;
    for (const AbsurdName& a : absurd) {
        // Declared outside the timed work so that the last result is still there for the size and
        // verdict printed below.
        marv::RewrittenName name;
        // Twenty calls a run make the time large enough to measure; dividing the best run by 20
        // gives the milliseconds for one name.
        const double ms = bestMilliseconds([&] {
            for (int i = 0; i < 20; ++i)
                name = marv::rewriteName(a.listed, a.search, a.replacement, marv::LowerCase::Off);
        }, 7) / 20;
        allFast = allFast && ms < 0.2;
        std::printf("%-44s %12.1f %10zu %9s\n", a.what, ms * 1e3, name.text.size(), name.tooLong() ? "yes" : "no");
    }
    std::printf("every absurd name under 0.2 ms: %s\n\n", allFast ? "yes" : "NO");

    // Names of ordinary length: the cost the rename run pays per file.
    const std::vector<std::string> names{"IMG_20240101_120000.JPG", "holiday photo 12.jpeg", "README.TXT"};
    // Of the three names only the first contains IMG_, so the figures below average one name that
    // is replaced with two that are merely searched and lower-cased.
    const marv::RenameRequest request{"IMG_", "photo_", marv::LowerCase::On};
    // Milliseconds for 100000 calls become nanoseconds for one: a best run of 50 ms is 50 * 1e6 /
    // 100000 = 500 ns.
    const double perCall = bestMilliseconds([&] {
        for (int i = 0; i < 100000; ++i) {
            const std::string result = marv::newNameFor(names[i % 3], request);
            if (result.empty())
                std::puts("");
        }
    }, 5) * 1e6 / 100000;
    std::printf("ordinary name, repl + lower-casing: %.0f ns per name\n", perCall);

    // The same names through a rule made once, as a batch makes it: the
    // literal rule, and the rules beyond it, against that floor.
    auto rulePerName = [&](const marv::RenameRequest& rule) {
        // Made before the timing starts, so preparing the rule, such as an expression, is left out
        // of the cost per name.
        const marv::NameRule made(rule);
        return bestMilliseconds([&] {
            for (std::size_t i = 0; i < 100000; ++i) {
                const std::string result = made.newNameFor(names[i % 3], i);
                if (result.empty())
                    std::puts("");
            }
        }, 5) * 1e6 / 100000;
    };
    // The first name yields the groups 20240101 and 120000, which the replacement puts in the
    // opposite order; the anchored pattern does not match the other two names.
    marv::RenameRequest expression("^IMG_(\\d+)_(\\d+)\\.JPG$", "\\2-\\1.jpg");
    expression.searchKind = marv::SearchKind::Expression;
    marv::RenameRequest ignoring("img_", "photo_");
    ignoring.searchCase = marv::SearchCase::Ignored;
    marv::RenameRequest numbered("IMG_", "photo_###_");
    numbered.numbering.counting = marv::Counting::On;
    marv::RenameRequest titled("IMG_", "photo_");
    titled.nameCase = marv::NameCase::Title;
    // Only the literal rule has the same request as the figure above, so its ratio shows what
    // making the rule once changes; the others also differ in their settings, and their ratios
    // include that.
    const struct {
        const char* what;
        marv::RenameRequest request;
    } rules[] = {{"literal rule", request},
                 {"expression with two groups", expression},
                 {"literal, case ignored", ignoring},
                 {"literal, numbered", numbered},
                 {"literal, capitalised words", titled}};
    std::printf("\nrules made once per batch, ns per name (ratio to repl + lower-casing)\n");
    for (const auto& rule : rules) {
        const double ns = rulePerName(rule.request);
        std::printf("%-28s %8.0f ns %6.1fx\n", rule.what, ns, ns / perCall);
    }
    return 0;
}
