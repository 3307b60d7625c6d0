/*
 * Drives outside text and files through the instrument's readers, and checks that each is refused
 * or trimmed with the expected line and leaves nothing behind. The first test crosses every
 * Hostile from hostileTexts with every Entry from entries. Each Entry builds its own way in from
 * the Hostile's text function, acts as the instrument would, and returns the text of its Findings,
 * empty when every expectation held. Each pair gets a fresh TemporaryHome and runs through
 * childprocess::run under a time limit. The later tests call dv::guarded's parser, text cleaner
 * and file readers directly against tables of cases.
 */
#include <gtest/gtest.h>
#include <nesk_family/nesk_family.h>
#include "processor/KovraProcessor.h"
#include "ChildProcess.h"
#include "ProcessorHarness.h"
#include "TemporaryHome.h"
#include "WavetableFixtures.h"
#include "presets/FactoryPresets.h"

#include <sys/stat.h>

/*  Text and files from outside, made to hurt, through every way they enter the
    instrument: a wavetable file's description, a user preset's table, a saved
    state's table, a saved state's own text, the MIDI mappings file and the
    settings file; and files that are not regular files where the instrument
    reads its user's files. Each case runs in a child process (see
    ChildProcess.h), so a crash or a hang fails that case alone. This program
    builds no processor and starts no timer outside a child; it only makes the
    built-in tables and the factory presets first, which every child then finds
    made. */

using namespace wavetable_fixtures;
using childprocess::Findings;
using dv::wavetable::TableRead;
using ui::ThemeName;

namespace
{
    // The name ui::savedTheme, ui::savedHelp and ui::saveTheme use to find the settings file.
    const juce::String application ("Kovra FM-1");

    /** One hostile document around a root element: the danger sits in one of the
        root's attributes or in its content, next to the content the root would
        normally hold. */
    struct Hostile
    {
        const char* name;
        // Matched against the start of each refusal line, so "it is larger than" stands for any
        // size limit.
        juce::String reason;     // why the guarded reader turns it away
        // Called with the root's tag, the attribute that carries the danger and the content the
        // root should hold; returns the whole document.
        std::function<juce::String (const juce::String& root, const juce::String& attribute, const juce::String& body)> text;
    };

    // Assembles <root attributes>body</root> with no escaping, so the caller's markup goes in as
    // written.
    juce::String element (const juce::String& root, const juce::String& attributes, const juce::String& body)
    {
        return "<" + root + " " + attributes + ">" + body + "</" + root + ">";
    }

    const std::vector<Hostile>& hostileTexts()
    {
        // The four cases with a declaration share this reason: the declaration alone turns them
        // away, whatever their entities hold.
        static const juce::String declared ("it has a document type declaration");

        static const std::vector<Hostile> texts {
            { "an entity that names itself", declared, [] (auto& root, auto& attribute, auto& body)
              {
                  // Entity a's value refers to a again, so expanding it would never end.
                  return "<!DOCTYPE d [<!ENTITY a \"x&a;\">]>" + element (root, attribute + "=\"&a;\"", body);
              } },
            { "an entity that doubles at each step", declared, [] (auto& root, auto& attribute, auto& body)
              {
                  return "<!DOCTYPE d [<!ENTITY a \"xxq;&\">]>" + element (root, attribute + "=\"&a;\"", body);
              } },
            { "a billion laughs", declared, [] (auto& root, auto& attribute, auto& body)
              {
                  // Entity a0 is "lol" and each of the nine levels repeats the one before ten
                  // times, so &a9; would expand to 10^9 copies, three billion characters.
                  juce::String text ("<!DOCTYPE d [<!ENTITY a0 \"lol\">");
                  for (int level = 1; level <= 9; ++level)
                      text << "<!ENTITY a" << level << " \"" << juce::String::repeatedString ("&a" + juce::String (level - 1) + ";", 10) << "\">";
                  return text + "]>" + element (root, attribute + "=\"&a9;\"", body);
              } },
            { "an external entity", declared, [] (auto& root, auto& attribute, auto& body)
              {
                  // The entity names a file outside the document, but the expected reason is still
                  // the declaration.
                  return "<!DOCTYPE d [<!ENTITY e SYSTEM \"/dev/zero\">]>" + element (root, attribute + "=\"&e;\"", body);
              } },
            { "elements 100,000 deep", "its elements nest more than 64 deep", [] (auto& root, auto& attribute, auto& body)
              {
                  // 100,000 nested <a> elements follow the body, against a limit of 64 levels.
                  return element (root, attribute + "=\"1\"", body + juce::String::repeatedString ("<a>", 100000)
                                                                   + juce::String::repeatedString ("</a>", 100000));
              } },
            { "a text of 40 MB", "it is larger than", [] (auto& root, auto& attribute, auto& body)
              {
                  // One block is 16,384 empty elements of 4 bytes, 64 KiB. The loop below writes
                  // 640 of them, 40 MiB.
                  const auto block = juce::String::repeatedString ("<a/>", 16 * 1024);
                  // Sized at 41 MiB up front so the whole text fits without the stream growing.
                  juce::MemoryOutputStream out ((size_t) 41 * 1024 * 1024);
                  out << "<" << root << " " << attribute << "=\"1\">" << body;
                  for (int i = 0; i < 40 * 16; ++i)
                      out << block;
                  out << "</" << root << ">";
                  return out.toUTF8();
              } },
        };

        return texts;
    }

    /** One 16-bit frame of sine, as a slot entry stores it. */
    juce::String oneFrameOfData()
    {
        std::vector<int16_t> samples;
        // 2048 samples of one sine cycle at amplitude 30000, inside the 16-bit range.
        for (int n = 0; n < 2048; ++n)
            samples.push_back ((int16_t) std::lround (30000.0 * std::sin (twoPi * n / 2048.0)));
        // The samples' in-memory bytes, 4096 of them, in Base64.
        return juce::MemoryBlock (samples.data(), samples.size() * 2).toBase64Encoding();
    }

    /** A slot entry for operator 3 named "Hostile" whose details are the text. */
    std::unique_ptr<juce::XmlElement> tableEntry (const juce::String& tag, const juce::String& details)
    {
        auto entry = std::make_unique<juce::XmlElement> (tag);
        // op counts from zero, so this is operator 3; expectTableWithoutDetails looks for it in
        // slot 2.
        entry->setAttribute ("op", 2);
        entry->setAttribute ("name", "Hostile");
        entry->setAttribute ("frames", 1);
        entry->setAttribute ("data", oneFrameOfData());
        entry->setAttribute ("details", details);
        return entry;
    }

    juce::MemoryBlock savedState (KovraProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    /** A fresh processor given a state's text as a host would give it, with its state
        from before and the lines it printed. */
    struct StateRestored
    {
        explicit StateRestored (const juce::String& text)
        {
            const auto block = wrappedState (text);
            // Members are built before this body runs, in declared order: the processor, then
            // before from its fresh state, then the error capture. So before holds the state prior
            // to the restore, and errors catches only the restore's lines.
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        KovraProcessor processor;
        const juce::MemoryBlock before = savedState (processor);
        CapturedErrors errors;
    };

    juce::File mappingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Drelvane/Kovra FM-1/MIDI Mappings.xml");
    }

    int userIndex (const dv::presets::Manager& store, const juce::String& name)
    {
        // The factory presets come first, so the k-th user file is program factory size plus k; -1
        // when no file has that name.
        for (int k = 0; k < store.userFiles.size(); ++k)
            if (store.userFiles.getReference (k).getFileNameWithoutExtension() == name)
                return (int) store.factory.size() + k;
        return -1;
    }

    std::string str (const juce::String& s)   { return s.toStdString(); }

    /** What every processor builds once for the process, made before the children
        are forked. */
    void makeSharedTables()
    {
        // Built in the parent so that each forked child finds them already made.
        dv::wavetable::getWavetables();
        getFactoryPresets();
    }

    std::string linesOf (const CapturedErrors& errors)
    {
        return "lines: [" + str (errors.lines().joinIntoString (" | ")) + "]";
    }

    /** Checks that a table was kept whole in slot 2 with only its details lost. */
    void expectTableWithoutDetails (Findings& found, KovraProcessor& p)
    {
        auto& tables = p.userWavetables;
        found.expect (tables.owners[2] != nullptr, "slot 2 holds no loaded table");
        // After recording the empty slot, returns early so the table's members are not read
        // through a null pointer.
        if (tables.owners[2] == nullptr)
            return;

        found.expect (tables.owners[2]->name == "Hostile", "the table is named " + str (tables.owners[2]->name));
        found.expect (tables.owners[2]->frames == 1, "the table has " + std::to_string (tables.owners[2]->frames) + " frames");

        // Finds the state's entry for slot 2 among USER_WAVETABLES. The details must be gone from
        // the tree itself, and fromTree must read the entry back with none.
        for (const auto& entry : p.parameterTree.state.getChildWithName ("USER_WAVETABLES"))
        {
            if (tables.slotOf (entry) != 2)
                continue;

            found.expect (! entry.hasProperty ("details"), "the state still holds the details: "
                                                           + str (entry["details"].toString().substring (0, 80)));
            dv::wavetable::WavetableFrames frames;
            found.expect (tables.fromTree (entry, frames) && frames.details.size() == 0, "the entry reads back with details");
        }
    }

    /** One way in for outside text: the check puts the hostile text there and
        says what it found. */
    struct Entry
    {
        const char* name;
        // Gets the Hostile and the child's home, and returns the Findings text; an empty string
        // means every expectation held.
        std::function<std::string (const Hostile&, const TemporaryHome&)> check;
    };

    const std::vector<Entry>& entries()
    {
        static const std::vector<Entry> all {
            { "a wavetable file's description", [] (const Hostile& h, const TemporaryHome& home)
              {
                  // The hostile text is the description's whole XML, placed in the dvwt chunk of a
                  // WAV whose samples are a sine.
                  const auto description = h.text ("DrelvaneWavetable", "name", {});
                  const auto file = home.file ("hostile.wav");
                  writeRiff (file, { fmtChunk (3, 1, 32), textChunk ("dvwt", description), floatData (sine (2048, 2048.0)) });

                  KovraProcessor p;
                  CapturedErrors errors;
                  TableRead read;
                  // readTable is given the user slots' frame limit. Whatever the description held,
                  // the frames it read go into slot 2 as audio.
                  const auto result = dv::wavetable::readTable (file, read, UserWavetables::config().maxFrames);
                  p.userWavetables.set (2, read.frames, true);

                  // A description of 64 kB or more is no description at all; a
                  // smaller one turned away is said once, and the samples load.
                  const bool described = description.getNumBytesAsUTF8() < 65536;
                  Findings found;
                  found.expect (result.wasOk(), "the import failed: " + str (result.getErrorMessage()));
                  found.expect (read.status == TableRead::audio, "the file was not read as audio");
                  found.expect (read.frames.frames == 1 && read.frames.name == "hostile", "the samples did not load as the file's own");
                  found.expect (read.frames.details.size() == 0 && read.info.name.isEmpty(), "the description was used");
                  found.expect (p.userWavetables.owners[2] != nullptr, "the slot took no table");

                  const auto expected = described ? juce::StringArray ("Drelvane: \"hostile.wav\" carries a description this instrument "
                                                                       "does not read (" + h.reason + "), so its samples are loaded as audio.")
                                                  : juce::StringArray();
                  found.expect (errors.lines() == expected, linesOf (errors));
                  // The notice kept on the read is the printed line without its "Drelvane: "
                  // prefix.
                  found.expect (read.notice == (described ? expected[0].fromFirstOccurrenceOf ("Drelvane: ", false, false) : juce::String()),
                                "the notice reads " + str (read.notice));
                  return found.text;
              } },

            { "a user preset's table", [] (const Hostile& h, const TemporaryHome& home)
              {
                  // The user preset folder under the temporary home, where the processor lists
                  // user files.
                  const auto folder = home.folder.getChildFile ("Library/Audio/Presets/Drelvane/Kovra FM-1");
                  folder.createDirectory();
                  juce::XmlElement preset ("KovraPreset");
                  preset.setAttribute ("version", 2);
                  auto* wave = preset.createNewChildElement ("PARAM");
                  wave->setAttribute ("id", "op3wave");
                  wave->setAttribute ("value", 32);
                  preset.addChildElement (tableEntry ("USERWAVE", h.text ("details", "a", {})).release());
                  preset.writeTo (folder.getChildFile ("Hostile.kovra"));
                  // Only the 40 MB text pushes the file past PresetFile::maxFileBytes; the deep
                  // text stays well under it.
                  const bool whole = folder.getChildFile ("Hostile.kovra").getSize() <= dv::presets::PresetFile::maxFileBytes;

                  KovraProcessor p;
                  // The state is taken before the capture starts, so construction prints nothing
                  // into errors.
                  const auto before = savedState (p);
                  CapturedErrors errors;
                  p.presetManager.loadPreset (userIndex (p.presetManager, "Hostile"));

                  // The preset loads with its table, which loses only its details;
                  // a preset too large to read changes nothing and says so.
                  Findings found;
                  // The hostile text sits only in the details attribute, so a whole file must load
                  // without a line and keep the table.
                  if (whole)
                  {
                      found.expect (errors.lines().isEmpty(), linesOf (errors));
                      found.expect (p.presetManager.currentName == "Hostile", "the preset did not load");
                      expectTableWithoutDetails (found, p);
                  }
                  else
                  {
                      // An oversized preset gives one line naming the 32 MB limit, and the state
                      // compares equal to the one before.
                      found.expect (errors.lines().size() == 1 && errors.lines()[0].endsWith ("was not loaded: it is larger than 32 MB"),
                                    linesOf (errors));
                      found.expect (savedState (p) == before, "something changed");
                  }
                  return found.text;
              } },

            { "a saved state's table", [] (const Hostile& h, const TemporaryHome&)
              {
                  juce::XmlElement state ("KovraFM1");
                  state.createNewChildElement ("USER_WAVETABLES")->addChildElement (tableEntry ("TABLE", h.text ("details", "a", {})).release());
                  const auto text = state.toString (juce::XmlElement::TextFormat().singleLine());
                  // Compared with the 32 MB named in the refusal line.
                  const bool whole = text.getNumBytesAsUTF8() <= 32 * 1024 * 1024;

                  StateRestored restored (text);
                  auto& p = restored.processor;
                  const auto& before = restored.before;
                  const auto& errors = restored.errors;

                  // The state comes back with its table, whose details are gone from
                  // the state too; a state too large to read changes nothing.
                  Findings found;
                  if (whole)
                  {
                      found.expect (errors.lines().isEmpty(), linesOf (errors));
                      expectTableWithoutDetails (found, p);
                  }
                  else
                  {
                      found.expect (errors.lines() == juce::StringArray ("Drelvane: a saved state cannot be restored: it is larger than 32 MB; "
                                                                         "nothing was changed"), linesOf (errors));
                      found.expect (savedState (p) == before, "something changed");
                  }
                  return found.text;
              } },

            { "a saved state's own text", [] (const Hostile& h, const TemporaryHome&)
              {
                  // Here the whole state is hostile: the danger sits in presetName, and the body
                  // holds a gain of -3 that must not be applied.
                  const auto text = h.text ("KovraFM1", "presetName", "<PARAM id=\"gain\" value=\"-3\"/>");

                  StateRestored restored (text);
                  auto& p = restored.processor;
                  const auto& before = restored.before;
                  const auto& errors = restored.errors;

                  Findings found;
                  found.expect (errors.lines().size() == 1
                                  && errors.lines()[0].startsWith ("Drelvane: a saved state cannot be restored: " + h.reason)
                                  && errors.lines()[0].endsWith ("; nothing was changed"), linesOf (errors));
                  // Equal to the state before the restore, so the gain of -3 was not taken.
                  found.expect (savedState (p) == before, "something changed");
                  return found.text;
              } },

            { "the MIDI mappings file", [] (const Hostile& h, const TemporaryHome&)
              {
                  const auto file = mappingsFile();
                  file.getParentDirectory().createDirectory();
                  // Written before the processor is built, since the check right after
                  // construction shows the file is read as the processor comes up. The body's
                  // mapping of channel 1, CC 7 to gain would show there if it were taken.
                  file.replaceWithText (h.text ("MIDI_MAPPINGS", "version", "<MAPPING channel=\"1\" cc=\"7\" param=\"gain\"/>"));
                  // The size is kept to show afterwards that the file was left as it was.
                  const auto size = file.getSize();

                  // The capture starts before construction so the refusal printed while reading is
                  // caught.
                  CapturedErrors errors;
                  KovraProcessor p;

                  Findings found;
                  found.expect (p.midiLearn.mappings.empty(), "the file's mapping was taken");
                  found.expect (errors.lines().size() == 1
                                  && errors.lines()[0].startsWith ("Drelvane: the MIDI mappings file " + file.getFullPathName() + " was not read: " + h.reason),
                                linesOf (errors));
                  found.expect (file.getSize() == size, "the file was changed");
                  return found.text;
              } },

            { "the settings file", [] (const Hostile& h, const TemporaryHome& home)
              {
                  const auto file = home.settingsFile();
                  file.getParentDirectory().createDirectory();
                  // The body would set the night theme and help on, so reading it would show as a
                  // theme other than Vintage or as help on.
                  file.replaceWithText (h.text ("PROPERTIES", "version", "<VALUE name=\"theme\" val=\"night\"/><VALUE name=\"help\" val=\"on\"/>"));

                  // Read as an editor reads it, twice: the defaults, said once.
                  CapturedErrors errors;
                  Findings found;
                  // Read twice, as two editors would, yet the refusal must be printed only once.
                  for (int editor = 0; editor < 2; ++editor)
                  {
                      found.expect (ui::savedTheme (application) == ThemeName::Vintage, "the theme was read");
                      found.expect (! ui::savedHelp (application), "the help choice was read");
                  }
                  found.expect (errors.lines().size() == 1
                                  && errors.lines()[0].startsWith ("Drelvane: the settings file " + file.getFullPathName() + " was not read: " + h.reason),
                                linesOf (errors));
                  return found.text;
              } },
        };

        return all;
    }
}

//==============================================================================
// Every hostile text through every way in: nothing crashes or hangs, the text is
// turned away with its reason, and all the program keeps of it is what is safe: a
// table's samples and name, never a description or details, and no state,
// mappings or settings from a text that was turned away.
TEST (HostileInput, EveryHostileTextIsTurnedAwayWhereverItComesIn)
{
    makeSharedTables();

    for (const auto& entry : entries())
    {
        for (const auto& hostile : hostileTexts())
        {
            // A new home for each pair, so files one case writes never meet the next.
            TemporaryHome home;
            // 60 s per child; a hang past that is reported as that pair's failure.
            const auto found = childprocess::run ([&] { return entry.check (hostile, home); }, 60);
            EXPECT_EQ (found, "") << entry.name << ", " << hostile.name;
        }
    }
}

//==============================================================================
// A pipe (or a link to a device) where the instrument reads its user's files:
// nothing waits on it, it is said once where it is read, and the rest goes on.
// The child's time limit turns a wait into a failure.
TEST (HostileInput, FilesThatAreNotRegularAreNeverWaitedOn)
{
    makeSharedTables();

    const auto pipeAt = [] (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // mkfifo makes a named pipe. Opening one for reading blocks until a writer comes, which is
        // the wait these cases must avoid. Returns true when the pipe was made.
        return mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    };

    const auto presetFolder = [] (const TemporaryHome& home)
    {
        return home.folder.getChildFile ("Library/Audio/Presets/Drelvane/Kovra FM-1");
    };

    // A readable preset with a category and a gain of -7 sits beside the pipe, so listing and
    // loading can be checked to go on past it.
    const auto withPresets = [&] (const TemporaryHome& home)
    {
        const auto folder = presetFolder (home);
        folder.createDirectory();
        folder.getChildFile ("Good.kovra").replaceWithText ("<KovraPreset version=\"2\" category=\"keys\"><PARAM id=\"gain\" value=\"-7\"/></KovraPreset>");
        return pipeAt (folder.getChildFile ("Pipe.kovra"));
    };

    const auto notRegular = [] (const juce::String& start, const juce::File& file, const juce::String& end)
    {
        // Each refusal is a single line: the "Drelvane: " prefix, the action and full path, then
        // "it is not a regular file".
        return juce::StringArray ("Drelvane: " + start + file.getFullPathName() + end + "it is not a regular file");
    };

    struct Case { const char* name; std::function<std::string (const TemporaryHome&)> check; };
    const Case cases[] {
        { "a pipe among the presets, at start-up and on rescan", [&] (const TemporaryHome& home)
          {
              Findings found;
              found.expect (withPresets (home), "no pipe");

              CapturedErrors errors;
              KovraProcessor p;
              // Listed once at construction and again on rescan.
              p.presetManager.refreshUserPresets();

              auto& store = p.presetManager;
              const auto pipe = userIndex (store, "Pipe") - (int) store.factory.size();
              const auto good = userIndex (store, "Good") - (int) store.factory.size();
              // Both files are listed, the pipe without a category, and listing prints nothing.
              found.expect (store.userFiles.size() == 2 && pipe >= 0 && good >= 0, "the folder lists " + std::to_string (store.userFiles.size()) + " files");
              found.expect (store.userCategories[pipe].isEmpty() && store.userCategories[good] == "keys", "categories as listed");
              found.expect (errors.lines().isEmpty(), linesOf (errors));
              return found.text;
          } },

        { "loading the pipe among the presets", [&] (const TemporaryHome& home)
          {
              Findings found;
              found.expect (withPresets (home), "no pipe");

              KovraProcessor p;
              auto& store = p.presetManager;
              // Good is loaded first, giving a known current preset and a gain of -7 that must
              // stay in place.
              store.loadPreset (userIndex (store, "Good"));

              CapturedErrors errors;
              store.loadPreset (userIndex (store, "Pipe"));
              found.expect (errors.lines() == notRegular ("the preset file ", presetFolder (home).getChildFile ("Pipe.kovra"), " was not loaded: "),
                            linesOf (errors));
              found.expect (store.currentName == "Good", "the current preset is " + str (store.currentName));
              found.expect (p.parameterTree.getRawParameterValue ("gain")->load() == -7.0f, "a value changed");
              return found.text;
          } },

        { "a pipe as the MIDI mappings file", [&] (const TemporaryHome&)
          {
              Findings found;
              found.expect (pipeAt (mappingsFile()), "no pipe");

              CapturedErrors errors;
              KovraProcessor p;
              found.expect (p.midiLearn.mappings.empty(), "mappings were read");
              found.expect (errors.lines() == notRegular ("the MIDI mappings file ", mappingsFile(), " was not read: "), linesOf (errors));
              return found.text;
          } },

        { "a link to a device as the MIDI mappings file", [&] (const TemporaryHome&)
          {
              Findings found;
              mappingsFile().getParentDirectory().createDirectory();
              // Reading /dev/zero never ends, so the link has to be refused for what it points to
              // and never read.
              found.expect (juce::File ("/dev/zero").createSymbolicLink (mappingsFile(), false), "no link");

              CapturedErrors errors;
              KovraProcessor p;
              found.expect (p.midiLearn.mappings.empty(), "mappings were read");
              found.expect (errors.lines() == notRegular ("the MIDI mappings file ", mappingsFile(), " was not read: "), linesOf (errors));
              return found.text;
          } },

        { "a pipe chosen as a wavetable", [&] (const TemporaryHome& home)
          {
              Findings found;
              const auto file = home.file ("Pipe.wav");
              found.expect (pipeAt (file), "no pipe");

              KovraProcessor p;
              CapturedErrors errors;
              TableRead read;
              const auto result = dv::wavetable::readTable (file, read, UserWavetables::config().maxFrames);
              // A pipe counts as a file that is not audio, with the same message any unreadable
              // file gets.
              const juce::String notAudio ("This file isn't an audio file this plug-in can read (use WAV, AIFF or FLAC).");

              found.expect (result.getErrorMessage() == notAudio, "the import says " + str (result.getErrorMessage()));
              found.expect (errors.lines() == juce::StringArray ("Drelvane: couldn't load \"Pipe.wav\" as a wavetable: " + notAudio), linesOf (errors));
              // A version of 1 from readTableInfo is taken as no description having been read from
              // the pipe.
              found.expect (dv::wavetable::readTableInfo (file).version == 1, "a description was read");
              return found.text;
          } },

        { "a pipe as the settings file", [&] (const TemporaryHome& home)
          {
              Findings found;
              const auto file = home.settingsFile();
              found.expect (pipeAt (file), "no pipe");

              CapturedErrors errors;
              for (int editor = 0; editor < 2; ++editor)
              {
                  found.expect (ui::savedTheme (application) == ThemeName::Vintage, "the theme was read");
                  found.expect (! ui::savedHelp (application), "the help choice was read");
              }

              // A choice made now holds for the run; the pipe is left in place.
              ui::saveTheme (application, ThemeName::Night);
              struct stat info {};
              // stat with S_ISFIFO shows the pipe still stands at the settings path, not replaced
              // by a written file.
              found.expect (stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode), "the pipe was replaced");
              found.expect (errors.lines() == notRegular ("the settings file ", file, " was not read: "), linesOf (errors));
              return found.text;
          } },
    };

    for (const auto& c : cases)
    {
        TemporaryHome home;
        // 20 s per case; none of these should wait on anything.
        EXPECT_EQ (childprocess::run ([&] { return c.check (home); }, 20), "") << c.name;
    }
}


//==============================================================================
// The guarded reader on its own: what it reads, exactly as the framework's own
// writer wrote it; what it drops or turns away, and why.
TEST (HostileInput, TheGuardedReaderReadsTheFrameworksOwnTextAndNothingNoStringCanHold)
{
    using dv::guarded::Problem;

    dv::guarded::XmlLimits lenient, strict, small;
    strict.xmlCharactersOnly = true;
    // lenient keeps the defaults; strict also refuses references to characters XML does not allow;
    // small caps the text at 1024 bytes.
    small.maxBytes = 1024;

    // Text with bytes that are not UTF-8, kept as the bytes came.
    const auto rawBytes = [] (const char* bytes)
    {
        // Builds the string from the bytes' range without checking them, so bytes that are not
        // UTF-8 reach the parser as they are.
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    };

    const auto u8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    // 200,000 references of 4 bytes, 800,000 bytes in all, which must read back as 200,000 '<'.
    const juce::String many = juce::String::repeatedString ("&lt;", 200000);

    struct Case
    {
        const char* name;
        juce::String text;
        const dv::guarded::XmlLimits& limits;
        Problem::Kind kind;
        juce::String reason;
        // Compared as one "|"-joined string, so both the order and the count of values matter.
        juce::StringArray values;   // every attribute value, element by element in document order
    };

    // Under lenient limits, references no string can hold are dropped, not refused; strict limits
    // refuse such references, and controls too. Two attributes of one name are both kept.
    const Case cases[] {
        { "controls the framework writes as references", "<R a=\"x&#27;y&#10;z&#x9b;\"/>", lenient, Problem::none, {},
          { u8 ("x\x1by\nz\xc2\x9b") } },
        { "references no string can hold", "<R a=\"A&#xFFFFFFFF;B&#55296;C&#0;D&#2097151;E\"/>", lenient, Problem::none, {}, { "ABCDE" } },
        { "the same in a preset", "<R a=\"A&#x110000;B\"/>", strict, Problem::refused, "it refers to a character that XML does not allow", {} },
        { "a control in a preset", "<R a=\"A&#27;B\"/>", strict, Problem::refused, "it refers to a character that XML does not allow", {} },
        { "bytes that are not UTF-8", rawBytes ("<R a=\"A\xff" "B\xed\xa0\x80" "C\xc3\"/>"), lenient, Problem::none, {}, { "ABC" } },
        { "every kind of reference", u8 ("<R a='&AMP;&quot;&apos;&lt;&GT;&#65;&#x42;\xc3\xa9'/>"), lenient, Problem::none, {},
          { u8 ("&\"'<>AB\xc3\xa9") } },
        { "values put back where they belong", "<R a=\"&lt;\" n=\"1\"><C b=\"x\"/><!-- &lt; --><C b=\"&gt;\" c=\"&amp;\">t&amp;</C><C d=\"&#65;\"/></R>",
          lenient, Problem::none, {}, { "<", "1", "x", ">", "&", "A" } },
        { "two attributes of one name", "<R a=\"1&amp;\" a=\"2&amp;\"/>", lenient, Problem::none, {}, { "1&", "2&" } },
        { "a value of 200,000 references", "<R a=\"" + many + "\"/>", lenient, Problem::none, {},
          { juce::String::repeatedString ("<", 200000) } },
        { "a document type without declarations", "<!DOCTYPE R><R/>", lenient, Problem::refused, "it has a document type declaration", {} },
        { "an entity of the document's own", "<R a=\"&e;\"/>", lenient, Problem::refused, "it uses an entity other than XML's five (&e;)", {} },
        { "65 levels", juce::String::repeatedString ("<a>", 65) + juce::String::repeatedString ("</a>", 65), lenient,
          Problem::refused, "its elements nest more than 64 deep", {} },
        { "257 attributes", "<R " + juce::String::repeatedString ("a=\"1\" ", 257) + "/>", lenient,
          Problem::refused, "an element has more than 256 attributes", {} },
        { "over the size", "<R a=\"" + juce::String::repeatedString ("x", 1024) + "\"/>", small, Problem::refused, "it is larger than 1 kB", {} },
        { "cut short", "<R a=\"1\"><C>", lenient, Problem::damaged, "it is not well-formed XML", {} },
        { "nothing", " ", lenient, Problem::damaged, "it holds no element", {} },
    };

    // Collects attribute values depth first. No child may be a text element, so the text and
    // comment in the "values put back" case must be dropped by the parse.
    std::function<void (const juce::XmlElement&, juce::StringArray&)> collect = [&] (const juce::XmlElement& e, juce::StringArray& into)
    {
        for (int i = 0; i < e.getNumAttributes(); ++i)
            into.add (e.getAttributeValue (i));
        for (auto* child : e.getChildIterator())
        {
            EXPECT_FALSE (child->isTextElement());
            collect (*child, into);
        }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Problem problem;
        const auto root = dv::guarded::parseXml (c.text, c.limits, false, problem);

        EXPECT_EQ (problem.kind, c.kind);
        EXPECT_EQ (problem.reason, c.reason);
        // Stops the case if a refused text still produced a root, or an accepted one produced
        // none, so collect never runs on a null root.
        ASSERT_EQ (root != nullptr, c.kind == Problem::none);

        if (root != nullptr)
        {
            juce::StringArray values;
            collect (*root, values);
            EXPECT_EQ (values.joinIntoString ("|"), c.values.joinIntoString ("|"));
        }
    }

    // Only the outermost element, when that is all that is wanted.
    Problem problem;
    // With the outer-only flag, the 100 unclosed <a> after the first child are not parsed. The
    // root comes back with its attribute decoded and no children.
    const auto outer = dv::guarded::parseXml ("<R a=\"&lt;x\"><C b=\"&amp;\"/>" + juce::String::repeatedString ("<a>", 100), lenient, true, problem);
    ASSERT_NE (outer, nullptr);
    EXPECT_EQ (outer->getStringAttribute ("a"), "<x");
    EXPECT_EQ (outer->getNumChildElements(), 0);

    // Texts for names and descriptions keep no control characters and no bytes
    // that are not UTF-8.
    const std::pair<juce::String, juce::String> texts[] {
        { u8 ("Ta\x1b[31mble\n\t\r"), "Ta[31mble" },
        { u8 ("C1\xc2\x9b" "2J and DEL\x7f"), "C12J and DEL" },
        { rawBytes ("A\xff" "B\xf7\xbf\xbf\xbf" "C"), "ABC" },
        { u8 ("caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xb9 \xef\xbf\xbd"), u8 ("caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x8e\xb9 \xef\xbf\xbd") },
    };
    // cleanText removes control characters but keeps the printable characters that followed them,
    // as "Ta[31mble" shows. It drops bytes that are not UTF-8 and leaves other text as it was.
    for (const auto& [dirty, clean] : texts)
        EXPECT_EQ (dv::guarded::cleanText (dirty), clean) << clean;
}

//==============================================================================
// Files: only a regular file is read, whole or its start, within its bound.
TEST (HostileInput, OnlyRegularFilesAreRead)
{
    using dv::guarded::Problem;
    TemporaryFolder folder;

    const auto regular = folder.file ("regular.xml");
    // About 4 kB: above the 1 kB bound of the third case and below the 8 kB of the others.
    regular.replaceWithText ("<R a=\"1\">" + juce::String::repeatedString ("<C/>", 1000) + "</R>");
    folder.file ("folder.xml").createDirectory();

    struct Case
    {
        const char* name;
        juce::File file;
        juce::int64 limit;
        bool startOnly;
        Problem::Kind kind;
        juce::String reason;
        size_t bytes;
        // checkFile sees only the file's type, not a size bound, so the file that is too large
        // still reads as none here.
        Problem::Kind fileKind;   // what a look at the file alone says
    };

    // "its start" returns the first 100 bytes even though the file is larger. A refused or missing
    // file returns no bytes.
    const Case cases[] {
        { "a regular file", regular, 8192, false, Problem::none, {}, (size_t) regular.getSize(), Problem::none },
        { "its start", regular, 100, true, Problem::none, {}, 100, Problem::none },
        { "over its bound", regular, 1024, false, Problem::refused, "it is larger than 1 kB", 0, Problem::none },
        { "a folder", folder.file ("folder.xml"), 8192, false, Problem::refused, "it is not a regular file", 0, Problem::refused },
        { "a device", juce::File ("/dev/null"), 8192, false, Problem::refused, "it is not a regular file", 0, Problem::refused },
        { "nothing there", folder.file ("missing.xml"), 8192, false, Problem::missing, "it cannot be opened", 0, Problem::missing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Problem problem;
        const auto bytes = dv::guarded::readFile (c.file, c.limit, c.startOnly, problem);
        EXPECT_EQ (problem.kind, c.kind);
        EXPECT_EQ (problem.reason, c.reason);
        EXPECT_EQ (bytes.getSize(), c.bytes);
        EXPECT_EQ (dv::guarded::checkFile (c.file).kind, c.fileKind);
    }

    Problem problem;
    // Empty limits with the outer-only flag, so only the root is built and its 1000 children are
    // not.
    const auto root = dv::guarded::readXml (regular, {}, true, problem);
    ASSERT_NE (root, nullptr) << problem.reason;
    EXPECT_EQ (root->getNumChildElements(), 0) << "the outer element alone";
}
