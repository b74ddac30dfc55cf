// Types codes through librime as an input-method front end does and prints
// what the engine offers for each: one code per line on standard input, and
// for it one line "code<TAB>candidate<TAB>candidate..." on standard output,
// every candidate of the menu in the engine's order.
//
//   rime_query [--comments] [--no-plugins] USER_DATA_DIR STAGING_DIR LOG_DIR < codes
//
// With --comments each candidate is followed by the unit separator (0x1f)
// and its comment, "" when it has none. With --no-plugins the engine loads
// none of the plugins installed (Lua's among them), as where none is.
//
// A line "code<TAB>key key ..." types the code and then those keys ("space",
// "Page_Down", "Page_Up", a digit) and prints "code<TAB>keys<TAB>committed",
// the text the engine committed ("" when none).
//
// USER_DATA_DIR holds the deployed schema "liu" (rime_deployer --build), and
// STAGING_DIR the compiled files it made; the dictionaries Debian's packages
// bring compiled (luna_pinyin's, for the reverse lookup) are read from
// /usr/share/rime-data/build, as the front ends read them. Each key goes to the engine as the
// key event the keyboard sends, so "," "." "'" "[" "]" are tried as the
// keyboard gives them, not as text.
#include <rime_api.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    bool comments = false, plugins = true;
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
        comments = comments || std::strcmp(argv[1], "--comments") == 0;
        plugins = plugins && std::strcmp(argv[1], "--no-plugins") != 0;
    }
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: rime_query [--comments] [--no-plugins] USER_DATA_DIR STAGING_DIR LOG_DIR < codes\n");
        return 2;
    }
    RimeApi* rime = rime_get_api();
    RIME_STRUCT(RimeTraits, traits);
    traits.shared_data_dir = "/usr/share/rime-data";
    traits.user_data_dir = argv[1];
    traits.staging_dir = argv[2];
    traits.prebuilt_data_dir = "/usr/share/rime-data/build";
    traits.log_dir = argv[3];
    traits.min_log_level = 2;
    traits.distribution_name = "ombrix-test";
    traits.distribution_code_name = "ombrix-test";
    traits.distribution_version = "1";
    traits.app_name = "rime.ombrix-test";
    // librime's own modules; its default list adds the plugins.
    const char* builtIn[] = {"core", "dict", "gears", nullptr};
    if (!plugins) traits.modules = builtIn;
    rime->setup(&traits);
    rime->initialize(&traits);
    const RimeSessionId session = rime->create_session();
    if (!session || !rime->select_schema(session, "liu")) {
        std::fprintf(stderr, "rime_query: the schema liu cannot be selected\n");
        return 1;
    }
    RIME_STRUCT(RimeStatus, status);
    if (!rime->get_status(session, &status) || std::strcmp(status.schema_id, "liu") != 0) {
        std::fprintf(stderr, "rime_query: the session is not on the schema liu\n");
        return 1;
    }
    rime->free_status(&status);
    std::string code;
    while (std::getline(std::cin, code)) {
        rime->clear_composition(session);
        if (const auto tab = code.find('\t'); tab != std::string::npos) {
            const std::string keys = code.substr(tab + 1);
            code.resize(tab);
            for (const char key : code) rime->process_key(session, static_cast<unsigned char>(key), 0);
            std::istringstream names(keys);
            for (std::string name; names >> name;) {
                const int keysym = name == "space"       ? 0x20
                                   : name == "Page_Down" ? 0xff56
                                   : name == "Page_Up"   ? 0xff55
                                                         : static_cast<unsigned char>(name[0]);
                rime->process_key(session, keysym, 0);
            }
            std::string committed;
            RIME_STRUCT(RimeCommit, commit);
            if (rime->get_commit(session, &commit)) {
                committed = commit.text ? commit.text : "";
                rime->free_commit(&commit);
            }
            std::cout << code << '\t' << keys << '\t' << committed << '\n';
            continue;
        }
        bool taken = true;
        // Printable ASCII keys have their character's code as their keysym.
        for (const char key : code) taken = rime->process_key(session, static_cast<unsigned char>(key), 0) && taken;
        std::string line = code;
        const char* input = rime->get_input(session);
        if (!taken || !input || code != input) {
            // A key the engine did not take as part of the code (a paging
            // key, say) shows as a line that offers nothing for the code.
            line += "\t(input: ";
            line += input ? input : "";
            line += ")";
        } else {
            RimeCandidateListIterator it = {};
            if (rime->candidate_list_begin(session, &it)) {
                while (rime->candidate_list_next(&it)) {
                    line += '\t';
                    line += it.candidate.text;
                    if (comments) {
                        line += '\x1f';
                        if (it.candidate.comment) line += it.candidate.comment;
                    }
                }
                rime->candidate_list_end(&it);
            }
        }
        std::cout << line << '\n';
    }
    rime->destroy_session(session);
    rime->finalize();
    return 0;
}
