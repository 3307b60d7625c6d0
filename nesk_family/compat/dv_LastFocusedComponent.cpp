namespace dv::compat
{
    namespace
    {
        // The note is a private member of the framework's window. An explicit
        // instantiation may name a private member (access is not checked there):
        // it hands the member's pointer to a function found through the tag.
        using LastFocusedMember = juce::WeakReference<juce::Component> juce::ComponentPeer::*;

        struct LastFocusedTag
        {
            friend LastFocusedMember memberOf (LastFocusedTag);
        };

        template <LastFocusedMember member>
        struct LastFocusedAccess
        {
            friend LastFocusedMember memberOf (LastFocusedTag)   { return member; }
        };

        template struct LastFocusedAccess<&juce::ComponentPeer::lastFocusedComponent>;
    }

    void setLastFocusedComponent (juce::ComponentPeer& peer, juce::Component* component)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        jassert (component == nullptr || &peer.getComponent() == component || peer.getComponent().isParentOf (component));
        peer.*memberOf (LastFocusedTag {}) = component;
    }
}
