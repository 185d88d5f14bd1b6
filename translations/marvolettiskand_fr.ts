<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>QMessageBox</name>
    <message>
        <source>Show Details...</source>
        <translation>Afficher les détails...</translation>
    </message>
    <message>
        <source>Hide Details...</source>
        <translation>Masquer les détails...</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>Search and Replace</source>
        <translation>Remplacer</translation>
    </message>
    <message>
        <source>Search for</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Replace with</source>
        <translation>Remplacer par</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>Convert to lowercase</source>
        <translation>En minuscules</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>Preview...</source>
        <translation>Aperçu...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Édition</translation>
    </message>
    <message>
        <source>Undo Rename</source>
        <translation>Annuler le renommage</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Drive selector</source>
        <translation>Choix du volume</translation>
    </message>
    <message>
        <source>Folder list</source>
        <translation>Liste des dossiers</translation>
    </message>
    <message>
        <source>File list</source>
        <translation>Liste des fichiers</translation>
    </message>
    <message>
        <source>Marvolettiskand version 1.0
Written by the Marvolettiskand developers
Send your reactions and bug reports to the project&apos;s issue tracker
Web site: https://marvolettiskand.example.org/

Thanks to everyone who renames files in bulk and tells us how it went</source>
        <translation>Marvolettiskand version 1.0
Écrit par les développeurs de Marvolettiskand
Envoyez vos réactions et rapports de bogue au suivi des tickets du projet
Site web : https://marvolettiskand.example.org/

Merci à tous ceux qui renomment des fichiers en masse et nous racontent comment cela s&apos;est passé</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>Fichier introuvable.</translation>
    </message>
    <message>
        <source>Invalid filename.</source>
        <translation>Nom de fichier non valide.</translation>
    </message>
    <message>
        <source>Too many open files.</source>
        <translation>Trop de fichiers ouverts.</translation>
    </message>
    <message>
        <source>File access denied.</source>
        <translation>Accès au fichier refusé.</translation>
    </message>
    <message>
        <source>Read beyond end of file.</source>
        <translation>Lecture au-delà de la fin du fichier.</translation>
    </message>
    <message>
        <source>Disk full.</source>
        <translation>Disque plein.</translation>
    </message>
    <message>
        <source>Invalid numeric input.</source>
        <translation>Entrée numérique non valide.</translation>
    </message>
    <message>
        <source>Unable to insert a line.</source>
        <translation>Impossible d&apos;insérer une ligne.</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>Erreur de l&apos;application</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>Hide names that stay</source>
        <translation>Masquer les noms inchangés</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Renames that were interrupted in this folder could not all be finished. Some files may be under a temporary name.</source>
        <translation>Les renommages interrompus dans ce dossier n&apos;ont pas tous pu être achevés. Certains fichiers portent peut-être encore un nom temporaire.</translation>
    </message>
    <message>
        <source>Renames that were interrupted in this folder have been put right.</source>
        <translation>Les renommages interrompus dans ce dossier ont été remis en ordre.</translation>
    </message>
</context>
</TS>
