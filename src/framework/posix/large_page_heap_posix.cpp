// The command line's heap: jemalloc, which reads this variable when it starts, asked to back
// its memory and its own records with transparent huge pages (2 MiB), from one arena for all
// threads. A write makes about ten small blocks per file, and where the first touch of each
// 4 KiB page is dear (several microseconds on a virtual machine) those touches were a third
// of a run over 100,000 small files. One arena reuses what any thread frees, so a run
// touches fewer new pages; each thread's cache keeps the arena's lock seldom taken. Where the
// system offers no huge pages, the request changes nothing.
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:auto,narenas:1";
}
