// The test programs' main.
//
// Loading and linking a test program costs more processor time than most of
// its tests, and ctest as much again for every process it starts; a fork a
// test costs about as much on a small virtual machine. So ctest starts each
// test program once, and its tests run one after another in a child process,
// each booting a device of its own (the fixture). After each test this main
// compares every global variable of the program and of the device's library
// with what it held before the test; where a test left one changed (but for
// kCaches, which only cache what no test can change), the next test runs in
// a fresh child forked from the parent, which runs no test itself. So every
// test starts with the globals of a process of its own.
#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Globals whose bytes a test may change, each for its reason.
constexpr std::string_view kCaches[] = {
    // GoogleTest's own bookkeeping: the test running, results, flags.
    "testing::",
    // The font engine: the host's font files, loaded once a process and never
    // written by the device.
    "sim::gdi::(anonymous namespace)::Engine::Get()::engine",
    // Program modules (kernel/modules.cpp): an instance goes back to the pool
    // with its writable data restored to its bytes as loaded, and is used again
    // only when all its state is in that data, which the platform checks in the
    // module's file.
    "sim::(anonymous namespace)::reusable",
    "sim::(anonymous namespace)::instances",
    "sim::(anonymous namespace)::idle",
    "sim::(anonymous namespace)::copies",
    // Fiber stacks kept for the next thread (kernel/scheduler.cpp): memory,
    // not state; a thread's stack holds nothing of an earlier thread it uses.
    "sim::(anonymous namespace)::spareStacks",
    // Pixel memory kept for the next window surface (gdi/gdi.cpp): memory, not
    // state; a surface reads none of it before drawing has made its rows ready.
    "sim::(anonymous namespace)::SparePixels()::spares",
    // Registry handles are numbered on from the last one given, on any
    // device: their values are opaque, and never reused by a later device.
    "sim::reg::(anonymous namespace)::gNextHandle",
    // The device's scratch folders of ended host processes are swept once,
    // by the first device of a process.
    "sim::(anonymous namespace)::TemporaryRoot()::swept",
    // The storage's operation count and power cut, set back as every device
    // boots (storage::Boot).
    "sim::storage::(anonymous namespace)::done",
    "sim::storage::(anonymous namespace)::cutAt",
    "sim::storage::(anonymous namespace)::lost",
    // The shell's document icon file, made once from constant data.
    "(anonymous namespace)::DocumentIcon(int)::ico",
    // The message names of the sequence checks, a constant table.
    "sim::testing::(anonymous namespace)::Names()::names",
};

bool IsCache(std::string_view name) {
    // A function's static goes with its guard.
    if (name.starts_with("guard variable for ")) name.remove_prefix(19);
    for (std::string_view cache : kCaches)
        if (cache.back() == ':' ? name.starts_with(cache) : name == cache) return true;
    return false;
}

struct Global {
    std::string name;
    const unsigned char* address;
    size_t size;
    std::vector<unsigned char> before;
};

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? text.get() : name;
}

// The variables of one loaded object's symbol table that lie in its writable
// data (not what the loader made read-only after relocating it).
void AddGlobals(const dl_phdr_info* info, std::vector<Global>* globals) {
    std::string path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "/proc/self/exe";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Only the tables needed: a test program is tens of megabytes.
    auto read = [fd](uint64_t offset, uint64_t size) {
        std::vector<char> bytes(size);
        size_t got = 0;
        for (ssize_t n; got < size && (n = pread(fd, bytes.data() + got, size - got, off_t(offset + got))) > 0;)
            got += size_t(n);
        bytes.resize(got);
        return bytes;
    };
    std::vector<char> headerBytes = read(0, sizeof(Elf64_Ehdr));
    if (headerBytes.size() < sizeof(Elf64_Ehdr)) {
        close(fd);
        return;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, headerBytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_shentsize != sizeof(Elf64_Shdr)) {
        close(fd);
        return;
    }
    std::vector<char> sectionBytes = read(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr));
    if (sectionBytes.size() != uint64_t{header.e_shnum} * sizeof(Elf64_Shdr)) {
        close(fd);
        return;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), sectionBytes.data(), sectionBytes.size());
    uintptr_t relroStart = 0, relroEnd = 0;
    std::vector<std::pair<uintptr_t, uintptr_t>> writable;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_GNU_RELRO) relroStart = ph.p_vaddr, relroEnd = ph.p_vaddr + ph.p_memsz;
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W)) writable.push_back({ph.p_vaddr, ph.p_vaddr + ph.p_memsz});
    }
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= sections.size()) continue;
        std::vector<char> symbolBytes = read(table.sh_offset, table.sh_size);
        std::vector<char> names = read(sections[table.sh_link].sh_offset, sections[table.sh_link].sh_size);
        if (names.empty() || names.back() != '\0') continue;
        for (size_t i = 0; i + sizeof(Elf64_Sym) <= symbolBytes.size(); i += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, symbolBytes.data() + i, sizeof symbol);
            if (ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT || symbol.st_size == 0 || symbol.st_shndx == SHN_UNDEF ||
                symbol.st_name >= names.size())
                continue;
            uintptr_t at = symbol.st_value;
            if (at >= relroStart && at < relroEnd) continue;
            bool inWritable = std::any_of(writable.begin(), writable.end(), [&](const auto& range) {
                return at >= range.first && at + symbol.st_size <= range.second;
            });
            if (!inWritable) continue;
            std::string name = Demangled(names.data() + symbol.st_name);
            if (IsCache(name)) continue;
            globals->push_back({std::move(name), reinterpret_cast<const unsigned char*>(info->dlpi_addr + at),
                                symbol.st_size, {}});
        }
    }
    close(fd);
}

// The program's globals and those of the device's library.
std::vector<Global> FindGlobals() {
    std::vector<Global> globals;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            bool program = name.empty();
            bool device = name.ends_with("/libpocketpc.so");
            if (program || device) AddGlobals(info, static_cast<std::vector<Global>*>(data));
            return 0;
        },
        &globals);
    return globals;
}

// What the children say of the tests, in memory they share with the parent.
enum class Result : char { kNotRun, kRunning, kPassed, kFailed, kSkipped };

struct Record {
    Result result;
    char name[247];
};

struct Shared {
    int total;  // the tests chosen, once a child has started
    Record records[8192];
};

// Runs in a child: records each test, and ends the child after a test that
// left a global changed.
class GlobalStateCheck : public testing::EmptyTestEventListener {
public:
    static constexpr int kFresh = 75;  // the child's exit code then
    static constexpr unsigned kSecondsEach = 300;

    GlobalStateCheck(std::vector<Global>* globals, Shared* shared, int first)
        : globals_(*globals), shared_(shared), next_(first) {}

    void OnTestIterationStart(const testing::UnitTest& unit, int) override {
        shared_->total = next_ + unit.test_to_run_count();
        if (shared_->total > static_cast<int>(std::size(shared_->records))) {
            std::printf("[  FAILED  ] %d tests, more than the %zu this main keeps a record of\n", shared_->total,
                        std::size(shared_->records));
            std::fflush(nullptr);
            _exit(3);
        }
    }

    void OnTestStart(const testing::TestInfo& test) override {
        Record& record = shared_->records[next_];
        std::snprintf(record.name, sizeof record.name, "%s.%s", test.test_suite_name(), test.name());
        record.result = Result::kRunning;
        // A hang ends the child and is reported by the test's name (ctest's
        // own timeout would end the whole program without saying which).
        alarm(kSecondsEach);
        for (Global& g : globals_) g.before.assign(g.address, g.address + g.size);
    }

    void OnTestEnd(const testing::TestInfo& test) override {
        alarm(0);
        const testing::TestResult& result = *test.result();
        shared_->records[next_++].result = result.Failed()    ? Result::kFailed
                                           : result.Skipped() ? Result::kSkipped
                                                              : Result::kPassed;
        bool left = false;
        for (const Global& g : globals_) {
            if (std::memcmp(g.before.data(), g.address, g.size) == 0) continue;
            std::printf("[  GLOBAL  ] %s.%s left %s changed: the next test runs in a fresh process\n",
                        test.test_suite_name(), test.name(), g.name.c_str());
            left = true;
        }
        std::fflush(nullptr);
        // As any test process ends: static destructors, then LeakSanitizer's check.
        if (left && next_ < shared_->total) std::exit(kFresh);
    }

private:
    std::vector<Global>& globals_;
    Shared* shared_;
    int next_;
};

// The filter, less the tests that ran already.
std::string FilterAfter(const std::string& filter, const Shared& shared, int done) {
    if (done == 0) return filter;
    std::string text = filter;
    text += filter.find('-') == std::string::npos ? "-" : ":";
    for (int i = 0; i < done; ++i) {
        if (i > 0) text += ':';
        text += shared.records[i].name;
    }
    return text;
}

std::string HowItEnded(int status) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return "still running after " + std::to_string(GlobalStateCheck::kSecondsEach) + " s";
    if (WIFSIGNALED(status))
        return std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

int RunInChildren() {
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    auto* shared = static_cast<Shared*>(memory);
    const std::string filter = GTEST_FLAG_GET(filter);
    const pid_t parent = getpid();
    // Found once, here: every child inherits the list.
    std::vector<Global> globals = FindGlobals();
    int done = 0, processes = 0;
    std::vector<std::string> failed;
    do {
        shared->total = -1;
        std::fflush(nullptr);
        ++processes;
        pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            // Ended with the parent (ctest's timeout, ^C), never left running alone.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            // Line by line, so that a crash keeps what came before it.
            std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
            GTEST_FLAG_SET(filter, FilterAfter(filter, *shared, done));
            testing::UnitTest::GetInstance()->listeners().Append(new GlobalStateCheck(&globals, shared, done));
            std::exit(RUN_ALL_TESTS());
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) {
                std::perror("waitpid");
                return 1;
            }
        }
        int first = done;
        while (done < shared->total && shared->records[done].result >= Result::kPassed) ++done;
        for (int i = first; i < done; ++i)
            if (shared->records[i].result == Result::kFailed) failed.push_back(shared->records[i].name);
        bool fresh = WIFEXITED(status) && WEXITSTATUS(status) == GlobalStateCheck::kFresh;
        if (shared->total < 0 || shared->total > static_cast<int>(std::size(shared->records))) {
            std::printf("[  FAILED  ] the tests' process ended (%s) before its first test\n", HowItEnded(status).c_str());
            return 1;
        }
        if (done < shared->total && shared->records[done].result == Result::kRunning) {
            // The process ended in the middle of a test: that test failed, the rest go on.
            std::printf("[  FAILED  ] %s: its process ended (%s) during the test\n", shared->records[done].name,
                        HowItEnded(status).c_str());
            failed.push_back(shared->records[done].name);
            shared->records[done].result = Result::kFailed;
            ++done;
        } else if (!fresh && !(WIFEXITED(status) && WEXITSTATUS(status) <= 1)) {
            // After its last test (LeakSanitizer's report, a static destructor's crash).
            std::string after = done > 0 ? shared->records[done - 1].name : "(none)";
            std::printf("[  FAILED  ] the process ended (%s) after %s\n", HowItEnded(status).c_str(), after.c_str());
            failed.push_back("(the process after " + after + ")");
        } else if (!fresh && done < shared->total) {
            std::printf("[  FAILED  ] the tests' process ended (%s) with %d tests not run\n",
                        HowItEnded(status).c_str(), shared->total - done);
            return 1;
        }
    } while (done < shared->total);
    int skipped = 0;
    for (int i = 0; i < done; ++i) skipped += shared->records[i].result == Result::kSkipped;
    std::printf("[==========] %d tests ran, in %d processes.\n", done, processes);
    std::printf("[  PASSED  ] %d tests.\n", done - skipped - static_cast<int>(failed.size()));
    if (skipped) std::printf("[  SKIPPED ] %d tests.\n", skipped);
    if (!failed.empty()) {
        std::printf("[  FAILED  ] %zu, listed below:\n", failed.size());
        for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
    }
    std::fflush(nullptr);
    return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool here = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--in_this_process") == 0) {
            here = true;
        } else {
            std::fprintf(stderr, "unknown option %s (--in_this_process, or GoogleTest's: --help)\n", argv[i]);
            return 2;
        }
    }
    // All in this process as GoogleTest's own main runs them (for a debugger),
    // and a death test's own run (threadsafe style), a test process already.
    if (here || !GTEST_FLAG_GET(internal_run_death_test).empty() || GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    return RunInChildren();
}
