// What an LV2 host learns of the parameter values. LV2 hosts built on lilv (as most are) learn a
// plug-in's parameter values only from the patch:Set messages it writes to its output port, so
// this test is such a host: it loads the shipped bundle with lilv, runs it, and reads them.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Parameter URIs are this one plus a colon and an id, so parameter() builds on it too.
constexpr const char* pluginUri = "urn:vornfeld:vorn-riser";
// The audio buffers' length, the frame count of every run and the maximum block announced to the
// plug-in all come from here, so they can't disagree.
constexpr uint32_t blockSize = 512;
constexpr double sampleRate = 48000.0;

// URIs to numbers and back, as a host keeps them.
class UridMap
{
public:
    // Ids count from 1 in the order URIs are first seen, because LV2 keeps 0 for "no id". The
    // first URI is appended, the list's size becomes 1, and 1 is its id; asking again finds the
    // same number.
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }

    // The id is one more than the index, so id 1 reads uris[0]. 0 and ids never handed out give
    // nullptr.
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    // LV2 wants a plain C function and a handle. The lambda captures nothing, so it converts to
    // one, and the handle carries this object. A copied or moved UridMap would still point at the
    // old one, so keep it in place.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

using Values = std::map<std::string, float>; // parameter URI to value, in the parameter's own unit

// One world, the plug-in and the features a host gives it.
class Host
{
public:
    // Options and features are chained by raw pointers into this object's own members, so a Host
    // must not be copied or moved once built.
    Host()
    {
        world = lilv_world_new();
        // Lilv needs a bundle's URI to end in a slash, hence the "/" added to the path. Loading
        // this one bundle, not everything installed, keeps other copies of the plug-in out of the
        // test.
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, VORN_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        LilvNode* uri = lilv_new_uri (world, pluginUri);
        // The world owns the plug-in, so it is not freed here. It is nullptr when the bundle
        // doesn't declare the URI.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        // Each option holds the address of its value, not the value. The zeroed last entry ends
        // the list, as the options extension requires.
        options = { LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                                         urids.map (LV2_ATOM__Int), &maxBlock },
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
                                         urids.map (LV2_ATOM__Int), &minBlock },
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        // boundedBlockLength carries no data: its presence alone promises that blocks stay within
        // the announced lengths.
        featureList = { LV2_Feature { LV2_URID__map, &urids.mapFeature }, LV2_Feature { LV2_URID__unmap, &urids.unmapFeature },
                        LV2_Feature { LV2_OPTIONS__options, options.data() },
                        LV2_Feature { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        // By reference, because the address of each array element is kept; a copy's address would
        // dangle.
        for (auto& f : featureList)
            features.push_back (&f);
        // Plug-ins read the feature list up to a null pointer, as it has no count.
        features.push_back (nullptr);
    }

    // An Instance must be gone before its world. The tests declare the Host first, so it is
    // destroyed last.
    ~Host() { lilv_world_free (world); }

    // Every parameter's default as the bundle declares it.
    Values declaredDefaults()
    {
        // Collected from the plug-in's patch:writable parameters, each looked up for its
        // lv2:default. A parameter without a default is left out, so a caller's check of the size
        // also shows that none lacks one.
        Values defaults;
        LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
        LilvNode* defaultValue = lilv_new_uri (world, LV2_CORE__default);
        LilvNodes* parameters = lilv_plugin_get_value (plugin, writable);
        LILV_FOREACH (nodes, i, parameters)
        {
            const LilvNode* parameter = lilv_nodes_get (parameters, i);
            // lilv_world_get hands over a new node that must be freed, whereas the one from
            // lilv_nodes_get still belongs to the collection.
            if (LilvNode* value = lilv_world_get (world, parameter, defaultValue, nullptr))
            {
                defaults[lilv_node_as_uri (parameter)] = lilv_node_as_float (value);
                lilv_node_free (value);
            }
        }
        lilv_nodes_free (parameters);
        lilv_node_free (defaultValue);
        lilv_node_free (writable);
        return defaults;
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
    std::vector<const LV2_Feature*> features;

private:
    // Exactly int32_t, since the options describe these as atom Ints of that size and point
    // straight at them.
    int32_t maxBlock = (int32_t) blockSize, minBlock = 1;
    std::array<LV2_Options_Option, 3> options {};
    std::array<LV2_Feature, 4> featureList {};
};

// One running instance with every port connected.
class Instance
{
public:
    // A failed instantiation returns early with nothing connected, so check loaded() before
    // calling anything else.
    explicit Instance (Host& h) : host (h)
    {
        instance = lilv_plugin_instantiate (host.plugin, sampleRate, host.features.data());
        if (instance == nullptr)
            return;
        LilvNode* audio = lilv_new_uri (host.world, LV2_CORE__AudioPort);
        LilvNode* atom = lilv_new_uri (host.world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri (host.world, LV2_CORE__InputPort);
        const auto ports = lilv_plugin_get_num_ports (host.plugin);
        // Sized once before any port is connected: the plug-in keeps the addresses of these
        // elements, and growing the vector later would move them.
        controls.resize (ports, 0.0f);
        for (uint32_t index = 0; index < ports; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (host.plugin, index);
            if (lilv_port_is_a (host.plugin, port, audio))
            {
                // Audio ports take the two channels in turn: the first gets 0, the second 1, and a
                // third would share channel 0 again.
                lilv_instance_connect_port (instance, index, audio_[audioPorts++ % 2].data());
            }
            else if (lilv_port_is_a (host.plugin, port, atom))
            {
                auto& buffer = lilv_port_is_a (host.plugin, port, input) ? in : out;
                lilv_instance_connect_port (instance, index, buffer.data());
            }
            else
            {
                LilvNode* value = nullptr;
                // Only the default is asked for. A control port that declares none stays at 0, and
                // freeing the null node does nothing.
                lilv_port_get_range (host.plugin, port, &value, nullptr, nullptr);
                controls[index] = value != nullptr ? lilv_node_as_float (value) : 0.0f;
                lilv_node_free (value);
                lilv_instance_connect_port (instance, index, &controls[index]);
            }
        }
        lilv_node_free (input);
        lilv_node_free (atom);
        lilv_node_free (audio);
        // Activation comes after the ports are connected and is paired with the deactivation in
        // the destructor.
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool loaded() const { return instance != nullptr; }

    // Runs one block, optionally sending parameter changes and other events (written with the
    // forge into the block's sequence) as a host does, and returns the values the plug-in announced.
    Values run (const Values& changes = {}, const std::function<void (LV2_Atom_Forge&, UridMap&)>& events = {})
    {
        auto& map = host.urids;
        lv2_atom_forge_init (&forge, &map.mapFeature);
        // The capacity is in bytes: 8192 elements of 8 bytes make 65536. The uint64_t elements
        // give the 8-byte alignment that atoms need.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (in.data()), in.size() * sizeof (in[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [uri, value] : changes)
        {
            LV2_Atom_Forge_Frame object;
            // Every change is stamped with frame 0, so all of them apply from the block's first
            // sample.
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, map.map (uri.c_str()));
            lv2_atom_forge_key (&forge, map.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            // Closes this message, so that the next event is not counted as part of its body.
            lv2_atom_forge_pop (&forge, &object);
        }
        // These follow the changes in the same sequence, and a sequence's events must be in time
        // order. The callback stamps its own events and closes any object it opens.
        if (events)
            events (forge, map);
        lv2_atom_forge_pop (&forge, &sequence);

        auto* output = reinterpret_cast<LV2_Atom_Sequence*> (out.data());
        // Before each run the host states the room in the output port: a Chunk of 65536 - 8 =
        // 65528 bytes. The plug-in writes its sequence over this header, so it has to be set again
        // for every block.
        output->atom.type = map.map (LV2_ATOM__Chunk);
        output->atom.size = (uint32_t) (out.size() * sizeof (out[0]) - sizeof (LV2_Atom));

        lilv_instance_run (instance, blockSize);

        Values announced;
        const auto set = map.map (LV2_PATCH__Set), property = map.map (LV2_PATCH__property), value = map.map (LV2_PATCH__value);
        const auto floatType = map.map (LV2_ATOM__Float), uridType = map.map (LV2_ATOM__URID);
        LV2_ATOM_SEQUENCE_FOREACH (output, event)
        {
            if (! lv2_atom_forge_is_object_type (&forge, event->body.type))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != set)
                continue;
            const LV2_Atom* key = nullptr;
            const LV2_Atom* number = nullptr;
            // The 0 ends the argument list. A property the message lacks leaves its pointer null,
            // which is why both pointers and their types are checked before the casts. If a
            // parameter is announced twice in a block, the later value wins.
            lv2_atom_object_get (object, property, &key, value, &number, 0);
            if (key != nullptr && number != nullptr && key->type == uridType && number->type == floatType)
                announced[map.unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body)] = reinterpret_cast<const LV2_Atom_Float*> (number)->body;
        }
        return announced;
    }

    // The plug-in's state as a host saves it with its session, and restoring such a state.
    LilvState* save()
    {
        // The callback returns nullptr for every port, so the state holds only what the plug-in
        // itself saves, not control port values. The caller frees the result with lilv_state_free.
        return lilv_state_new_from_instance (host.plugin, instance, &host.urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                             [] (const char*, void*, uint32_t*, uint32_t*) -> const void* { return nullptr; },
                                             nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features.data());
    }

    // No port setter is passed, so only the plug-in's own state is restored. Call it between
    // blocks, since LV2 doesn't allow a restore while run is in progress.
    void restore (LilvState* state) { lilv_state_restore (state, instance, nullptr, nullptr, 0, host.features.data()); }

    // The largest output sample of the last block.
    float peak() const
    {
        float largest = 0.0f;
        for (const auto& channel : audio_)
            for (const float x : channel)
                largest = std::max (largest, std::abs (x));
        return largest;
    }

private:
    // A reference, so the Host must outlive the instance.
    Host& host;
    LilvInstance* instance = nullptr;
    std::array<std::array<float, blockSize>, 2> audio_ {};
    int audioPorts = 0;
    std::vector<float> controls;
    std::vector<uint64_t> in = std::vector<uint64_t> (8192), out = std::vector<uint64_t> (8192);
    LV2_Atom_Forge forge {};
};

std::string parameter (const char* id)
{
    return std::string (pluginUri) + ":" + id;
}
} // namespace

TEST (Lv2HostView, HostLearnsEveryValueAfterInsertionAndAfterARestore)
{
    Host host;
    ASSERT_NE (host.plugin, nullptr) << VORN_LV2_BUNDLE;
    const auto defaults = host.declaredDefaults();
    // Asserted first, so that an empty map can't let the comparisons below pass without checking
    // anything.
    ASSERT_EQ (defaults.size(), 30u);

    // Inserted: the first block tells the host all 30 values, the defaults it declares.
    Instance source (host);
    ASSERT_TRUE (source.loaded());
    const auto first = source.run();
    ASSERT_EQ (first.size(), 30u);
    for (const auto& [uri, value] : defaults)
        EXPECT_NEAR (first.at (uri), value, 1e-5) << uri;

    // The host changes three values; the plug-in takes them without echoing them back.
    const Values changes { { parameter ("length"), 0.0f }, { parameter ("reverb"), 0.9f }, { parameter ("pitchStart"), -18.0f } };
    // An empty result means that no patch:Set with a float value came out during that block.
    EXPECT_TRUE (source.run (changes).empty());

    // A session reloaded into a new instance: the host learns all 30 restored values.
    LilvState* saved = source.save();
    ASSERT_NE (saved, nullptr);
    Instance restored (host);
    ASSERT_TRUE (restored.loaded());
    // This block takes up the announcement that follows insertion, so the values read after the
    // restore can only come from the restore.
    restored.run();
    restored.restore (saved);
    lilv_state_free (saved);

    auto expected = defaults;
    for (const auto& [uri, value] : changes)
        expected[uri] = value;
    const auto announced = restored.run();
    ASSERT_EQ (announced.size(), 30u);
    for (const auto& [uri, value] : expected)
        EXPECT_NEAR (announced.at (uri), value, 1e-5) << uri;
}

// The built-in presets as an LV2 host lists and applies them (jalv's Presets menu does exactly
// this): all 30 by their page names, and choosing one gives the host that preset's values.
TEST (Lv2HostView, ListsTheBuiltInPresetsAndAppliesThem)
{
    Host host;
    ASSERT_NE (host.plugin, nullptr) << VORN_LV2_BUNDLE;
    LilvNode* presetClass = lilv_new_uri (host.world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri (host.world, LILV_NS_RDFS "label");
    // This yields only the presets' URIs. Their labels and values are in files of their own, which
    // lilv_world_load_resource reads below; both the label lookup and the later
    // lilv_state_new_from_world depend on it.
    LilvNodes* presets = lilv_plugin_get_related (host.plugin, presetClass);
    std::map<std::string, std::string> uriByLabel;
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (host.world, preset);
        if (LilvNode* name = lilv_world_get (host.world, preset, label, nullptr))
        {
            // Keyed by label, so two presets with the same name would collapse into one and the
            // count of 30 would fail.
            uriByLabel[lilv_node_as_string (name)] = lilv_node_as_uri (preset);
            lilv_node_free (name);
        }
    }
    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);
    EXPECT_EQ (uriByLabel.size(), 30u);
    for (const char* name : { "Subida Clásica", "Despegue", "Respiración", "Hielo" })
        EXPECT_EQ (uriByLabel.count (name), 1u) << name;
    // Asserted again because the code below looks the name up with [], which would quietly insert
    // an empty URI if it were missing.
    ASSERT_EQ (uriByLabel.count ("Despegue"), 1u);

    Instance instance (host);
    ASSERT_TRUE (instance.loaded());
    // Uses up the announcement made on insertion, so the next one belongs to the preset.
    instance.run();
    LilvNode* uri = lilv_new_uri (host.world, uriByLabel["Despegue"].c_str());
    // Uses the same map as the instance, so the ids in the state mean the same URIs to both.
    LilvState* state = lilv_state_new_from_world (host.world, &host.urids.mapFeature, uri);
    lilv_node_free (uri);
    ASSERT_NE (state, nullptr);
    instance.restore (state);
    lilv_state_free (state);
    const auto announced = instance.run();
    ASSERT_EQ (announced.size(), 30u) << "a preset changes every value, and the host learns them all";
    // The value is the choice's number, not a count of bars.
    EXPECT_NEAR (announced.at (parameter ("length")), 4.0f, 1e-5) << "16 bars";
    EXPECT_NEAR (announced.at (parameter ("pitchStart")), -36.0f, 1e-5);
    EXPECT_NEAR (announced.at (parameter ("reverb")), host.declaredDefaults().at (parameter ("reverb")), 1e-5)
        << "what the preset leaves alone is the default";
}

// Hosts send the song position as the bar and the beat within it (jalv, Ardour), not as the
// song's beat: the plug-in still knows where the song is, so playback started inside a build it
// has heard plays it from there, and playback started past it plays nothing.
TEST (Lv2HostView, PlaybackStartedInsideAHeardBuildSoundsFromTheBarAndTheBeatWithinIt)
{
    Host host;
    Instance instance (host);
    ASSERT_TRUE (instance.loaded());
    // 120 / 60 / 48000 * 512 is about 0.0213 beats a block.
    constexpr double bpm = 120.0, beatsPerBlock = bpm / 60.0 / sampleRate * blockSize;
    long frame = 0;
    // Makes a callback for run() that writes one time:Position, and a note if asked. The inner
    // lambda copies its values, so it holds the frame as it was when position() was called.
    const auto position = [&] (float speed, double beat, bool withNote)
    {
        return [=] (LV2_Atom_Forge& forge, UridMap& map)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map.map (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, map.map (LV2_TIME__frame));
            lv2_atom_forge_long (&forge, frame);
            lv2_atom_forge_key (&forge, map.map (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, speed);
            lv2_atom_forge_key (&forge, map.map (LV2_TIME__bar));
            // Beat 6.5 goes out as bar 1 and beat 2.5 within it, counting from 0 in 4/4.
            lv2_atom_forge_long (&forge, (int64_t) std::floor (beat / 4.0));
            lv2_atom_forge_key (&forge, map.map (LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, (float) (beat - 4.0 * std::floor (beat / 4.0)));
            lv2_atom_forge_key (&forge, map.map (LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, 4);
            lv2_atom_forge_key (&forge, map.map (LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (&forge, 4.0f);
            lv2_atom_forge_key (&forge, map.map (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, (float) bpm);
            lv2_atom_forge_pop (&forge, &object);
            if (withNote)
            {
                // Note on, channel 1, key 60, velocity 100. It is written after the position at
                // the same frame, so the plug-in reads where the song is before the note.
                const uint8_t noteOn[] { 0x90, 60, 100 };
                lv2_atom_forge_frame_time (&forge, 0);
                // Writes only the atom's header; the write after it adds the three bytes and pads
                // them to 8, where the next event must begin.
                lv2_atom_forge_atom (&forge, sizeof (noteOn), map.map (LV2_MIDI__MidiEvent));
                lv2_atom_forge_write (&forge, noteOn, sizeof (noteOn));
            }
        };
    };
    const auto playFrom = [&] (double beat, bool withNote, int blocks)
    {
        // Beats to samples: 6.5 / 120 * 60 * 48000 = 156000.
        frame = std::lround (beat / bpm * 60.0 * sampleRate);
        float loudest = 0.0f;
        for (int block = 0; block < blocks; ++block, frame += blockSize)
        {
            if (block == 0)
                instance.run ({}, position (1.0f, beat, withNote));
            else
                instance.run(); // between the blocks where playback starts or moves, no position
            loudest = std::max (loudest, instance.peak());
        }
        // The stop is sent at the place playback has reached, in a block of its own whose sound is
        // not counted. The next call then is a fresh start, not a jump.
        instance.run ({}, position (0.0f, beat + blocks * beatsPerBlock, false)); // the host stops
        return loudest;
    };

    // An assertion, because the next two checks send no note and rely on the plug-in having heard
    // this one. The same instance must therefore serve all three, in this order.
    ASSERT_GT (playFrom (0.0, true, 40), 0.01f) << "the note's build, heard from its start";
    EXPECT_GT (playFrom (6.5, false, 4), 0.01f) << "playback started inside it, 6.5 beats in";
    EXPECT_EQ (playFrom (40.0, false, 4), 0.0f) << "playback started past it";
}
