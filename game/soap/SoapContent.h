#pragma once
// The soap content the bundles are built from: the component types a bar template names
// ("HandleCuttedSoap", "Peeling", "Bone", "LayerSwapper", "LayerChangeDetector", "SoapCollider",
// "MeshCheck" and, for the coins of bonus bars, "Key") and the bar's face animation "SoapFace"
// (boolean parameter "smiley").
//
// Call register_soap_content() once the engine exists and before a bar bundle is instantiated
// (the main scene's builder does); calling it again does no harm.
void register_soap_content();

// Registers the face animation controller "SoapFace" when it is missing (resources can be
// cleared between runs).
void ensure_soap_face_controller();
