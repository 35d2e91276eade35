/*
 * Turns a typed request into weighted search words, mending typos and splitting words that were
 * run together. normalize() drops filler and then tries each word as a known word, as a stem, as a
 * one-edit repair and as a split, stopping at the first that fits. The constructor stores the
 * known words twice, as a set for exact lookup and as buckets by character count for
 * closestWord(). Both hold canonical forms, so the private helpers expect text that is already
 * canonical, while the public comparison functions convert their arguments first.
 */
#include "Services/SearchQueryNormalizer.h"

#include "Services/SearchText.h"

#include <array>
#include <vector>

namespace {

// Filler words of requests. "s" and "t" are what cleaning leaves of the endings of "what's"
// and "don't"; "show" and "command" are filler in a request for a command.
const char* const stopwordList[] = {
    "how", "to", "do", "does", "did", "i", "the", "a", "an", "my", "me", "please", "want", "wants",
    "need", "needs", "can", "could", "you", "your", "command", "for", "in", "of", "on", "with",
    "what", "whats", "is", "are", "was", "show", "and", "or", "it", "its", "this", "that", "there",
    "here", "be", "am", "if", "then", "s", "t",
};

// The everyday vocabulary of terminal requests (all lower-case ASCII, 2 to 12 letters).
const char* const commonWordList[] = {
    "about", "above", "accept", "access", "account", "activate", "active", "adapter", "add",
    "address", "after", "again", "against", "all", "allow", "already", "also", "always", "amend",
    "another", "answer", "any", "anywhere", "app", "append", "apply", "archive", "argument",
    "around", "as", "aside", "ask", "at", "attach", "attribute", "author", "automatic",
    "available", "average", "away", "back", "background", "backup", "bad", "base", "bash",
    "battery", "because", "become", "before", "begin", "beginning", "behind", "below", "benchmark",
    "between", "big", "biggest", "binary", "bit", "blame", "block", "board", "boot", "both",
    "bottom", "branch", "break", "broke", "broken", "browse", "buffer", "bug", "build", "busy",
    "but", "by", "byte", "cache", "call", "cancel", "capture", "case", "certificate", "change",
    "changed", "channel", "character", "check", "child", "chip", "choose", "clean", "cleanup",
    "clear", "client", "clipboard", "clone", "close", "cluster", "code", "column", "combine",
    "come", "command", "comment", "commit", "common", "compare", "compile", "complete", "compress",
    "computer", "condition", "config", "configure", "conflict", "connect", "connection", "console",
    "contain", "content", "contents", "context", "continue", "convert", "copy", "core", "correct",
    "count", "cpu", "crash", "create", "current", "cursor", "custom", "cycle", "daemon", "damaged",
    "data", "database", "date", "day", "dead", "debug", "decompress", "default", "delete",
    "delimiter", "dependency", "dependencies", "deploy", "describe", "detached", "detail",
    "details", "device", "different", "difference", "directory", "directories", "dirty", "disable",
    "discard", "disk", "display", "dns", "docker", "document", "domain", "done", "dot", "dotfiles",
    "down", "download", "drive", "drop", "duplicate", "during", "each", "edit", "editor", "empty",
    "enable", "encode", "encrypt", "end", "endings", "engine", "entry", "environment", "error",
    "escape", "event", "every", "everything", "exact", "example", "exec", "execute", "executable",
    "exist", "exit", "expand", "export", "extension", "external", "extract", "fail", "failing",
    "fast", "faster", "fetch", "field", "file", "filename", "files", "filesystem", "filter",
    "find", "finder", "finish", "first", "fix", "flag", "flush", "folder", "follow", "force",
    "foreground", "forget", "format", "forward", "free", "frequency", "fresh", "from", "front",
    "frozen", "full", "function", "generate", "get", "give", "global", "go", "good", "grab",
    "graph", "group", "grow", "guess", "hang", "happen", "hard", "hardware", "hash", "have",
    "head", "health", "healthy", "heat", "help", "hidden", "hide", "history", "hit", "hog", "hogs",
    "hold", "home", "hook", "host", "hot", "hour", "huge", "identify", "identity", "idle",
    "ignore", "image", "import", "index", "info", "information", "inside", "insert", "install",
    "instance", "interactive", "interface", "internet", "interval", "into", "invert", "issue",
    "job", "join", "json", "jump", "keep", "kernel", "key", "keyboard", "kill", "kind", "know",
    "kubernetes", "large", "largest", "last", "latest", "launch", "layer", "lease", "least",
    "left", "length", "level", "library", "license", "limit", "line", "lines", "link", "list",
    "listen", "listening", "little", "live", "load", "local", "locally", "locate", "lock", "log",
    "login", "logs", "long", "look", "loop", "lose", "lost", "low", "lower", "lowercase",
    "machine", "mac", "macos", "make", "manual", "many", "match", "matching", "measure", "memory",
    "merge", "message", "metadata", "mirror", "miss", "missing", "mode", "model", "modified",
    "modify", "module", "modules", "monitor", "month", "more", "most", "mount", "move", "much",
    "multiple", "name", "namespace", "nested", "network", "never", "new", "newest", "next", "nice",
    "node", "normal", "not", "note", "notification", "notify", "now", "number", "object", "off",
    "offline", "old", "older", "once", "one", "only", "open", "option", "order", "origin", "other",
    "others", "out", "output", "over", "overwrite", "owner", "ownership", "pack", "package",
    "packages", "page", "parallel", "parent", "parse", "part", "partition", "pass", "password",
    "paste", "patch", "path", "pattern", "pause", "peek", "pending", "percent", "percentage",
    "performance", "permission", "permissions", "pick", "pid", "ping", "pipe", "place", "pod",
    "point", "pointing", "pop", "port", "position", "power", "pressure", "pretty", "prevent",
    "preview", "previous", "print", "private", "process", "processes", "processor", "profile",
    "program", "project", "prompt", "protect", "prune", "public", "pull", "purge", "push", "put",
    "query", "queue", "quick", "quiet", "quit", "quote", "ram", "random", "range", "rate", "read",
    "readable", "real", "reboot", "recent", "recently", "record", "recover", "recursive",
    "recursively", "redo", "reduce", "refresh", "regex", "reinstall", "relaunch", "release",
    "reload", "remember", "remote", "remove", "rename", "reopen", "repair", "repeat", "replace",
    "reply", "repo", "repository", "request", "require", "reset", "resolve", "resource", "respond",
    "response", "restart", "restore", "result", "resume", "return", "reveal", "revert", "review",
    "rewrite", "right", "root", "route", "row", "run", "running", "runtime", "safe", "safely",
    "same", "save", "say", "scale", "schedule", "scratch", "screen", "screenshot", "script",
    "scroll", "search", "second", "secret", "section", "secure", "see", "select", "send", "serial",
    "server", "service", "session", "set", "setting", "settings", "setup", "share", "shell",
    "shelve", "short", "shortcut", "shot", "side", "sign", "signal", "simple", "since", "single",
    "site", "size", "skip", "sleep", "slow", "small", "snapshot", "socket", "software", "some",
    "something", "soon", "sort", "source", "space", "spawn", "specific", "specs", "speech",
    "speed", "spotlight", "stack", "stage", "staged", "staging", "start", "stash", "state",
    "statistics", "stats", "status", "stop", "stopped", "storage", "store", "stream", "string",
    "strip", "stuck", "sub", "submit", "subprocess", "sudo", "suspend", "swap", "switch",
    "symbolic", "symlink", "sync", "system", "tab", "table", "tag", "take", "talk", "target",
    "task", "tell", "temp", "temperature", "template", "temporary", "terminal", "test", "text",
    "than", "them", "thermal", "thing", "third", "those", "three", "throttle", "throttling",
    "throw", "time", "timestamp", "today", "toggle", "token", "too", "tool", "top", "total",
    "touch", "trace", "track", "tracked", "tree", "trigger", "try", "turn", "two", "type",
    "unblock", "uncommit", "uncommitted", "under", "undo", "unhide", "unique", "unit", "unlock",
    "unmerged", "unpack", "unstage", "unstaged", "until", "untracked", "unzip", "up", "update",
    "upgrade", "upload", "upper", "uppercase", "usage", "use", "used", "user", "using", "value",
    "variable", "verbose", "verify", "version", "very", "view", "virtual", "visible", "volume",
    "wait", "wake", "walk", "warning", "watch", "way", "week", "when", "where", "which", "while",
    "who", "whole", "why", "window", "windows", "wipe", "work", "working", "worktree", "wrap",
    "write", "wrong", "wrote", "year", "yes", "zip", "zone",
};

// N is deduced from the array, so a word can be added to a list without updating a count. The
// words are read as Latin-1.
template <std::size_t N>
QSet<QString> makeSet(const char* const (&list)[N])
{
    QSet<QString> set;
    set.reserve(qsizetype(N));
    for (const char* word : list)
        set.insert(QString::fromLatin1(word));
    return set;
}

// True for equal texts and for one inserted, missing or replaced character or one swap of
// neighbours. It strips the common start and end and judges by what is left in the middle.
bool withinOneEdit(const GraphemeString& a, const GraphemeString& b)
{
    if (a.text() == b.text())
        return true;
    const int na = a.count();
    const int nb = b.count();
    if (na - nb > 1 || nb - na > 1)
        return false;
    int prefix = 0;
    while (prefix < na && prefix < nb && a.at(prefix) == b.at(prefix))
        ++prefix;
    int suffix = 0;
    // The suffix may not reach into the prefix, or a repeated letter would count twice: for "aa"
    // and "aaa" the prefix takes 2, the suffix 0, and 0 and 1 characters are left.
    while (suffix < na - prefix && suffix < nb - prefix && a.at(na - 1 - suffix) == b.at(nb - 1 - suffix))
        ++suffix;
    const int restA = na - prefix - suffix;
    const int restB = nb - prefix - suffix;
    // "comit" and "commit" share "com" and "it", which leaves 0 and 1 characters, a missing
    // letter. A replaced letter leaves 1 and 1.
    if (restA <= 1 && restB <= 1)
        return true;
    // A swap leaves two characters on both sides, crosswise equal: "branhc" and "branch" leave
    // "hc" and "ch".
    return restA == 2 && restB == 2 && a.at(prefix) == b.at(prefix + 1) && a.at(prefix + 1) == b.at(prefix);
}

// Whether the characters of `a` occur in `b` in the same order, with gaps allowed. Taking the
// earliest match for each character is enough. An empty `a` gives true.
bool subsequence(const GraphemeString& a, const GraphemeString& b)
{
    int j = 0;
    for (int i = 0; i < a.count(); ++i) {
        while (j < b.count() && b.at(j) != a.at(i))
            ++j;
        if (j == b.count())
            return false;
        // Steps past the matched character, so a doubled letter in `a` needs two in `b`: "commit"
        // is not contained in "comit", but "comit" is in "commit".
        ++j;
    }
    return true;
}

const std::array<QLatin1String, 4> suffixes = {QLatin1String("ing"), QLatin1String("ed"), QLatin1String("es"), QLatin1String("s")};

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QSet<QString>& SearchQueryNormalizer::stopwords()
{
    static const QSet<QString> table = makeSet(stopwordList);
    return table;
}

const QSet<QString>& SearchQueryNormalizer::commonWords()
{
    static const QSet<QString> table = makeSet(commonWordList);
    return table;
}

// Words that share a canonical form are stored once. The buckets are keyed by the count of
// GraphemeString, the same measure closestWord() uses to choose which buckets to search.
SearchQueryNormalizer::SearchQueryNormalizer(const QSet<QString>& words)
{
    m_words.reserve(words.size());
    for (const QString& word : words) {
        const QString known = SearchText::canonical(word);
        if (m_words.contains(known))
            continue;
        m_words.insert(known);
        GraphemeString characters(known);
        m_wordsByLength[characters.count()].append(characters);
    }
}

// Builds a new table of plain strings on each call. The order inside a list follows the iteration
// of the set given to the constructor, which QSet leaves unspecified, so nothing should depend on
// it.
QHash<int, QStringList> SearchQueryNormalizer::wordsByLength() const
{
    QHash<int, QStringList> result;
    for (auto it = m_wordsByLength.begin(); it != m_wordsByLength.end(); ++it) {
        QStringList& list = result[it.key()];
        for (const GraphemeString& word : it.value())
            list.append(word.text());
    }
    return result;
}

NormalizedSearchQuery SearchQueryNormalizer::normalize(const QString& query) const
{
    NormalizedSearchQuery result;
    const QStringList words = SearchText::cleanedWords(SearchText::lowercased(query));
    // Joined before any filler is dropped, unlike normalizedText, which is put together from the
    // final tokens.
    result.cleanedText = words.join(QLatin1Char(' '));

    const QSet<QString>& filler = stopwords();
    // Holds the final forms, so a word and its stem or repair count as duplicates. The first one
    // wins together with its weight: with "commit" known, "comit commit" gives one token of weight
    // 0.8.
    QSet<QString> taken;
    for (const QString& word : words) {
        if (filler.contains(word))
            continue;
        QList<Piece> candidates;
        // Checked before stemming, so a plural that is itself a known word, such as "settings", is
        // not cut down to "setting".
        if (m_words.contains(word)) {
            candidates = {{word, 1.0}};
        } else if (const QString base = stemmed(word); base != word) {
            candidates = {{base, 1.0}};  // stemmed() only gives known base forms
        } else {
            const GraphemeString characters(word);
            // Below five characters a single edit already reaches many unrelated words, so an
            // unknown short word is searched for as typed, at full weight.
            if (characters.count() < 5) {
                candidates = {{word, 1.0}};
            } else if (const auto repaired = closestWord(characters)) {
                // The lower weight marks the word as a guess. A repair of the whole word comes
                // before a split, so segment() sees just the words that have no known word within
                // reach.
                candidates = {{*repaired, 0.8}};
            } else if (const auto pieces = segment(word)) {
                candidates = *pieces;
            } else {
                // Nothing fitted, so the word stays as typed and can still match a name that is
                // not in the vocabulary.
                candidates = {{word, 1.0}};
            }
        }
        for (const Piece& candidate : candidates) {
            // Filler is tested again because a stem, repair or split can produce it: "commands" is
            // not a filler word, but its stem "command" is.
            if (filler.contains(candidate.text) || SearchText::isSingleNonNumber(candidate.text) || taken.contains(candidate.text))
                continue;
            taken.insert(candidate.text);
            result.tokens.append(SearchQueryToken{candidate.text, candidate.weight, {}});
        }
    }

    // A request of nothing but lone letters (# x) still searches for them.
    if (result.tokens.isEmpty()) {
        // This pass takes the words as typed, with no stemming or repair, and does not remove
        // duplicates. It also brings back a word whose stem was filler: "show commands" searches
        // for "commands". A request of filler alone still ends with no tokens.
        for (const QString& word : words) {
            if (!filler.contains(word))
                result.tokens.append(SearchQueryToken{word, 1.0, {}});
        }
    }

    // With "find" and "cache" known, "find the caches" gives "find cache" here.
    QStringList texts;
    texts.reserve(result.tokens.size());
    for (const SearchQueryToken& token : result.tokens)
        texts.append(token.text);
    result.normalizedText = texts.join(QLatin1Char(' '));
    return result;
}

// Returns the known word left after cutting off one ending, or `word` itself when there is none.
// An ending whose remainder is unknown does not stop the search: "caches" fails as "cach" and then
// succeeds as "cache". Spelling changes are not undone, so "running" leaves "runn" and does not
// reach "run".
QString SearchQueryNormalizer::stemmed(const QString& word) const
{
    for (const QLatin1String suffix : suffixes) {
        if (!word.endsWith(suffix))
            continue;
        const QString base = word.chopped(suffix.size());
        // The remainder needs at least three characters, so "used" does not become "us" even if
        // that is a known word.
        if (GraphemeString::countOf(base) > 2 && m_words.contains(base))
            return base;
    }
    return word;
}

// Entry for text as typed. The overload below compares with the stored canonical words directly
// and so relies on canonical input.
std::optional<QString> SearchQueryNormalizer::closestWord(const QString& word) const
{
    return closestWord(GraphemeString(SearchText::canonical(word)));
}

std::optional<QString> SearchQueryNormalizer::closestWord(const GraphemeString& word) const
{
    const int n = word.count();
    // Points into a bucket of m_wordsByLength. The search does not change the table, so the
    // pointer holds until the return.
    const GraphemeString* best = nullptr;
    bool bestIsSupersequence = false;
    // One edit changes the count by at most one, so other buckets cannot contain a match.
    for (const int length : {n - 1, n, n + 1}) {
        const auto bucket = m_wordsByLength.constFind(length);
        if (bucket == m_wordsByLength.constEnd())
            continue;
        for (const GraphemeString& candidate : *bucket) {
            // A different first letter is repaired only by a substitution or a swap of the
            // first two letters, which keep the count.
            const bool sameStart = n > 0 && candidate.count() > 0 && candidate.at(0) == word.at(0);
            // With "commit" known, "vommit" is repaired, being of equal length, but "ommit" is
            // not, because its first letter is missing.
            if (!sameStart && length != n)
                continue;
            if (!withinOneEdit(word, candidate))
                continue;
            // Preference: the typed word left a letter out of it, then fewer characters, then
            // the smaller word; the order of the buckets plays no part.
            const bool isSupersequence = subsequence(word, candidate);
            // A later rule is consulted only when the earlier ones tie. With "branch" and "bench"
            // known, "brnch" becomes "branch", the longer word, because just a letter was left
            // out. With "stack" and "stash" known, "stach" ties on the first two rules and becomes
            // "stack", the smaller in code point order.
            bool better = best == nullptr;
            if (!better && isSupersequence != bestIsSupersequence)
                better = isSupersequence;
            else if (!better && candidate.count() != best->count())
                better = candidate.count() < best->count();
            else if (!better)
                better = SearchText::codePointLess(candidate.text(), best->text());
            if (better) {
                best = &candidate;
                bestIsSupersequence = isSupersequence;
            }
        }
    }
    if (!best)
        return std::nullopt;
    return best->text();
}

// The range runs from `from` up to but not including `to`. A single character does not count as a
// known piece, even if it is in the word set.
bool SearchQueryNormalizer::isKnownPiece(const GraphemeString& word, int from, int to) const
{
    return to - from >= 2 && m_words.contains(word.slice(from, to).toString());
}

// Splits a word into two to four pieces, of which at most one may need a repair, or returns
// nothing. It first finds the cheapest split over all prefixes, then walks back through it and
// checks the pieces. With "find" and "file" known, "fidfile" splits into "fid" and "file" at cost
// 3 and gives "find" with weight 0.8 and "file" with 1.0.
std::optional<QList<SearchQueryNormalizer::Piece>> SearchQueryNormalizer::segment(const QString& text) const
{
    const GraphemeString word(SearchText::canonical(text));
    const int n = word.count();
    // Four is the shortest length that can hold two pieces, since a known piece needs two
    // characters and an unknown one three. The upper limit bounds the nested loops, which try
    // every pair of start and end.
    if (n < 4 || n > 32)
        return std::nullopt;

    // Best split of the first e characters: the fewest characters outside known words, then the
    // fewest pieces; on a full tie the earliest start of the last piece.
    struct Point {
        bool reached = false;
        int cost = 0;
        int pieces = 0;
        // Start of the last piece in the best split, which is the link followed when the split is
        // read back.
        int previous = 0;
    };
    // Entry e describes the first e characters. The extra entry 0 is the empty prefix from which
    // every split grows.
    std::vector<Point> points(std::size_t(n) + 1);
    points[0] = {true, 0, 0, 0};
    for (int end = 1; end <= n; ++end) {
        for (int start = 0; start < end; ++start) {
            // `start` is smaller than `end`, so this entry is already final. The vector is not
            // resized, which keeps the references valid.
            const Point& from = points[std::size_t(start)];
            if (!from.reached)
                continue;
            const int length = end - start;
            int cost = 0;
            if (!isKnownPiece(word, start, end)) {
                // An unknown piece may have up to four characters and costs one per character.
                // Longer unknown stretches have to be made of several pieces, which counts against
                // them in the comparison below.
                if (length >= 5)
                    continue;
                cost = length;
            }
            const Point candidate{true, from.cost + cost, from.pieces + 1, start};
            Point& here = points[std::size_t(end)];
            // `start` rises through the loop, so the strict comparisons are what keeps the
            // earliest start on a tie. Using <= would keep the latest.
            if (!here.reached || candidate.cost < here.cost || (candidate.cost == here.cost && candidate.pieces < here.pieces))
                here = candidate;
        }
    }
    const Point& last = points[std::size_t(n)];
    // One piece means the word was not split at all. The limit is applied to the best split alone:
    // if that has five pieces, a costlier one with four is not tried.
    if (!last.reached || last.pieces < 2 || last.pieces > 4)
        return std::nullopt;

    QList<std::pair<int, int>> bounds;
    // Follows the links from the end of the word to 0. A link points to a smaller index, so the
    // loop ends, and prepending puts the pieces back in reading order.
    for (int end = n; end > 0; end = points[std::size_t(end)].previous)
        bounds.prepend({points[std::size_t(end)].previous, end});

    QList<Piece> pieces;
    int repairs = 0;
    for (const auto& [start, end] : bounds) {
        if (isKnownPiece(word, start, end)) {
            pieces.append({word.slice(start, end).toString(), 1.0});
            continue;
        }
        // A leftover of one or two characters is too short to repair, so it rejects the whole
        // split, not just that piece.
        if (end - start < 3)
            return std::nullopt;
        const auto repaired = closestWord(GraphemeString(word.slice(start, end).toString()));
        // The counter goes up only when a repair was found, and a second repair rejects the split
        // as well.
        if (!repaired || ++repairs > 1)
            return std::nullopt;
        pieces.append({*repaired, 0.8});
    }
    return pieces;
}

// Both texts are made canonical first, so spellings with the same canonical form count as equal.
bool SearchQueryNormalizer::isWithinOneEdit(const QString& a, const QString& b)
{
    return withinOneEdit(GraphemeString(SearchText::canonical(a)), GraphemeString(SearchText::canonical(b)));
}

// The order of the arguments matters: `a` is looked for inside `b`.
bool SearchQueryNormalizer::isSubsequence(const QString& a, const QString& b)
{
    return subsequence(GraphemeString(SearchText::canonical(a)), GraphemeString(SearchText::canonical(b)));
}
