#!/usr/bin/env python3
"""Seeded generator of a large model hierarchy export (mmh.xml) for the benchmark.

usage: gen_mmh_xml.py MEGABYTES FILE [--seed S] [--shape level|groups] [--stats]

Two shapes; the same arguments give the same bytes.

"level" (the default) is shaped like the export of a game level: about 180 MeshHierarchy nodes
per megabyte (18 074 for 100 MB), each with its Translation, Rotation and BoundingBox and two to
four Attribute and two to four Export children (three on average), half of them nested one level
below another with a point light; one particle emitter per two meshes with placement, an age map
of three to six elements, a spawn volume (40 to 170 vertices and their triangle indices) and
attachments; light hierarchies, ambient lights, terrain, crust, use and snap points. About 4 650
elements and 13 800 attributes per megabyte (465 440 and 1.38 million for 100 MB). String values
repeat as in a level: materials, libraries, mesh group names, attribute names and sources,
export tag names and controller types come from small pools; node names are unique. --stats
prints the counts of nodes, elements and attributes to standard output.

"groups" is the benchmark's earlier shape: a "ModelHierarchy" holding groups until the file
reaches the size asked for. Each group is a mesh hierarchy with its placement (Translation, Rotation, BoundingBox),
attributes and exports, a child mesh with a box collision object (no cooking), a point light,
a light hierarchy, an ambient light, a light probe, terrain, GUI, crust, use and snap points,
and a particle emitter with an age map, a spawn volume (a vertex and an index stream) and
attachments. Numbers are printed with %.6f in both shapes.
"""
import argparse
import random


def f(r):
    return "%.6f" % r.uniform(-100.0, 100.0)


def vec(r, n):
    return " ".join(f(r) for _ in range(n))


def placement(r, ind):
    return (f"{ind}<Translation>{vec(r, 3)} 1.000000</Translation>\n"
            f"{ind}<Rotation>{vec(r, 4)}</Rotation>\n"
            f"{ind}<BoundingBox>{vec(r, 3)} 1.000000 {vec(r, 3)} 1.000000</BoundingBox>\n")


def group(r, i):
    out = []
    a = out.append
    a(f'  <MeshHierarchy Name="mesh_{i}" MeshGroupName="group_{i}" ID="{i}" MaterialObject="mat_{i % 97}" '
      f'MaterialLibrary="lib_{i % 13}.mat" ShadowCasting="{i % 2}" CutAway="0" PunchThrough="{i % 3 == 0:d}">\n')
    a(placement(r, "    "))
    a(f'    <Attribute AttributeName="Category" SourceName="src_{i}"/>\n')
    a(f'    <Export TagName="Translation" ExportName="move_{i}" ControllerType="Vector4"/>\n')
    a(f'    <Export TagName="Rotation" ExportName="turn_{i}" ControllerType="Quaternion"/>\n')
    a(f'    <MeshHierarchy Name="part_{i}" MeshGroupName="part_group_{i}" ShadowCasting="1">\n')
    a(placement(r, "      "))
    a(f'      <CollisionObject Density="{f(r)}" Static="true" CollisionGroup="None">\n'
      f'        <Shape Name="box_{i}" Type="Box" DimX="1.5" DimY="2.5" DimZ="0.5" Position="{vec(r, 3)} 1" '
      f'Rotation="0 0 0 1" CollisionGroup="None" GROUP_MASK_ALL="true"/>\n'
      f'      </CollisionObject>\n')
    a('    </MeshHierarchy>\n')
    a(f'    <NodePointLight Name="light_{i}" Color="{vec(r, 3)}" Radius="{f(r)}" IntensityVariation="0.1" '
      f'IntensityPeriod="2" IntensityPeriodDelta="0.5" IsStatic="{i % 2}">\n')
    a(placement(r, "      "))
    a(f'      <Export TagName="Color" ExportName="colour_{i}" ControllerType="Color4"/>\n')
    a('    </NodePointLight>\n')
    a(f'    <NodeLightHierarchy Name="lh_{i}" Color="{vec(r, 3)}" Radius="{f(r)}"/>\n')
    a(f'    <NodeAmbientLight Name="amb_{i}" Color="{vec(r, 3)}"/>\n')
    a(f'    <NodeLightProbe Name="probe_{i}"><IrradianceMap ResName="irr_{i}"/>'
      f'<ReflectionMap ResName="refl_{i}"/></NodeLightProbe>\n')
    a(f'    <NodeTerrain Name="terrain_{i}" ID="t{i}" MaterialObject="ground" MaterialLibrary="terrain.mat"/>\n')
    a(f'    <NodeGUI Name="gui_{i}" ID="g{i}" MaterialObject="hud" MaterialLibrary="gui.mat"/>\n')
    a(f'    <NodeCrustHierarchy Name="crust_{i}" HookID="{i % 300}"/>\n')
    a(f'    <NodeUsePoint Name="use_{i}">\n{placement(r, "      ")}    </NodeUsePoint>\n')
    a(f'    <NodeSnaptoPoint Name="snap_{i}"/>\n')
    a(f'    <NodeEmitter Name="emitter_{i}" MaterialObject="spark" MaterialLibrary="fx.mat" Birthrate="{f(r)}" '
      f'BirthrateRange="1" Life="{f(r)}" LifeRange="0.5" ScaleRange="0.1" InitialSpeed="{f(r)}" '
      f'InitialSpeedRange="0.5" Acceleration="-1" InitialRotationSpeed="0.2" InitialRotationSpeedRange="0.1" '
      f'RotationalAcceleration="0" MovementSpreadUpdateDelay="0.05" SpawnSpread="{vec(r, 2)}" '
      f'MovementSpread="{vec(r, 2)}" TargetName="" TargetAttraction="0" TargetRadius="0" '
      f'OrientationBehaviour="BillboardToWorldZ" ParticleInheritance="InheritFromEmitter" EmitterType="Spray" '
      f'BirthrateInParticlesPerMeter="0" RandomInitialRotation="1" ParticlesAffectedByWind="1" '
      f'GravityMultiplier="0.5" ParticlesFollowPath="0" LinkParticlesTogether="0" UpdateOnlyWhenVisible="1" '
      f'EnableParticleCollisions="0" InheritVelocityInsteadOfPosition="0" SpawnDirectionTracksTarget="0" '
      f'KillParticleWhenTargetHit="0" PhysicsEmitter="0" PhysicsObjectSpawn="0">\n')
    a(placement(r, "      "))
    a('      <AgeMap Count="3">\n')
    for k in range(3):
        a(f'        <AgeMapElement PercentLifeElapsed="{k / 2:.6f}" XScale="{f(r)}" YScale="{f(r)}" '
          f'Color="{vec(r, 3)}" Alpha="{r.random():.6f}"/>\n')
    a('      </AgeMap>\n')
    vertices = 24
    a('      <SpawnVolume SpawnWithinVolume="1" InvertSpawnVolumeNormals="0">\n')
    a(f'        <Data Semantic="POSITION" Type="FLOAT3" ElementCount="{vertices}">{vec(r, 3 * vertices)}</Data>\n')
    idx = " ".join(str(r.randrange(vertices)) for _ in range(3 * 12))
    a(f'        <Data Semantic="Indices" IndexType="Index16" IndexCount="36" PrimitiveType="TRIANGLES">{idx}</Data>\n')
    a('      </SpawnVolume>\n')
    a('      <EmitterAttachments>\n'
      f'        <EmitterAttachment Type="Node" Name="mesh_{i}"/>\n'
      '        <EmitterAttachment Type="AllShapes" Name=""/>\n'
      '      </EmitterAttachments>\n')
    a(f'      <Export TagName="Birthrate" ExportName="rate_{i}" ControllerType="Float32"/>\n')
    a('    </NodeEmitter>\n')
    a('  </MeshHierarchy>\n')
    return "".join(out)


# The level shape. Pools of repeated string values, fixed for every seed.
MATERIALS = ["mat_%s_%02d" % (k, n) for k in ("stone", "wood", "metal", "cloth", "glass", "foliage")
             for n in range(40)]
LIBRARIES = ["%s.mat" % k for k in ("architecture", "props", "nature", "interior", "effects", "vehicles",
                                   "characters", "terrain")]
ATTRIBUTES = [("Category", ["Architecture", "Prop", "Foliage", "Decal", "Interior"]),
              ("Layer", ["Ground", "Upper", "Roof", "Basement"]),
              ("LOD", ["0", "1", "2", "3"]),
              ("Occluder", ["Yes", "No"]),
              ("Sound", ["stone", "wood", "metal", "grass", "water"]),
              ("Region", ["north", "south", "east", "west", "centre"])]
EXPORTS = [("Translation", "Vector4"), ("Rotation", "Quaternion"), ("MinBBox", "Vector4"),
           ("MaxBBox", "Vector4"), ("Color", "Color4"), ("Radius", "Float32"),
           ("GOBTranslation", "Gob_Vector4"), ("GOBRotation", "Gob_Quaternion")]
AREAS = ["courtyard_north", "courtyard_south", "great_hall", "east_tower", "west_tower", "harbour_docks",
         "market_square", "sewer_tunnels", "cathedral_nave", "forest_edge", "old_mill", "bridge_crossing"]
FX_MATERIALS = ["spark", "smoke", "dust", "embers", "steam", "drip", "leaves", "fireflies"]


def level_placement(r, ind):
    # A level's nodes sit near the origin; the box encloses the translation.
    x, y, z = (r.uniform(-500.0, 500.0) for _ in range(3))
    q = [r.uniform(-1.0, 1.0) for _ in range(4)]
    e = [r.uniform(0.1, 20.0) for _ in range(3)]
    return (f"{ind}<Translation>{x:.6f} {y:.6f} {z:.6f} 1.000000</Translation>\n"
            f"{ind}<Rotation>{q[0]:.6f} {q[1]:.6f} {q[2]:.6f} {q[3]:.6f}</Rotation>\n"
            f"{ind}<BoundingBox>{x - e[0]:.6f} {y - e[1]:.6f} {z - e[2]:.6f} 1.000000 "
            f"{x + e[0]:.6f} {y + e[1]:.6f} {z + e[2]:.6f} 1.000000</BoundingBox>\n")


def attributes_and_exports(r, name, ind):
    out = []
    for key, values in r.sample(ATTRIBUTES, r.randint(2, 4)):
        out.append(f'{ind}<Attribute AttributeName="{key}" SourceName="{r.choice(values)}"/>\n')
    for tag, controller in r.sample(EXPORTS, r.randint(2, 4)):
        out.append(f'{ind}<Export TagName="{tag}" ExportName="{name}_{tag.lower()}" '
                   f'ControllerType="{controller}"/>\n')
    return "".join(out)


def node_name(r, kind, i):
    return "%s_%s_%05d" % (r.choice(AREAS), kind, i)


def mesh_node(r, i, name, ind, inner=""):
    group = r.randrange(2000)  # mesh groups are instanced across the level
    return (f'{ind}<MeshHierarchy Name="{name}" MeshGroupName="group_{group}" ID="{i}" '
            f'MaterialObject="{r.choice(MATERIALS)}" MaterialLibrary="{r.choice(LIBRARIES)}" '
            f'ShadowCasting="{r.randint(0, 1)}" CutAway="{int(r.random() < 0.1)}" '
            f'PunchThrough="{int(r.random() < 0.2)}">\n'
            + level_placement(r, ind + "  ") + attributes_and_exports(r, name, ind + "  ") + inner
            + f'{ind}</MeshHierarchy>\n')


def level_emitter(r, i, attached_to, ind):
    name = node_name(r, "emitter", i)
    out = [f'{ind}<NodeEmitter Name="{name}" MaterialObject="{r.choice(FX_MATERIALS)}" MaterialLibrary="effects.mat" '
           f'Birthrate="{r.uniform(1, 200):.6f}" BirthrateRange="{r.uniform(0, 5):.6f}" Life="{r.uniform(0.1, 8):.6f}" '
           f'LifeRange="0.500000" ScaleRange="0.100000" InitialSpeed="{r.uniform(0, 10):.6f}" '
           f'InitialSpeedRange="0.500000" Acceleration="-1.000000" InitialRotationSpeed="0.200000" '
           f'InitialRotationSpeedRange="0.100000" RotationalAcceleration="0.000000" '
           f'MovementSpreadUpdateDelay="0.050000" SpawnSpread="{vec(r, 2)}" MovementSpread="{vec(r, 2)}" '
           f'TargetName="" TargetAttraction="0.000000" TargetRadius="0.000000" '
           f'OrientationBehaviour="{r.choice(["BillboardToWorldZ", "BillboardToEmitterZ", "AlignedToParticleDirection"])}" '
           f'ParticleInheritance="{r.choice(["None", "InheritFromEmitter", "InheritFromParent"])}" '
           f'EmitterType="{r.choice(["Spray", "Explosion"])}" BirthrateInParticlesPerMeter="0" '
           f'RandomInitialRotation="1" ParticlesAffectedByWind="{r.randint(0, 1)}" GravityMultiplier="0.500000" '
           f'ParticlesFollowPath="0" LinkParticlesTogether="0" UpdateOnlyWhenVisible="1" '
           f'EnableParticleCollisions="0" InheritVelocityInsteadOfPosition="0" SpawnDirectionTracksTarget="0" '
           f'KillParticleWhenTargetHit="0" PhysicsEmitter="0" PhysicsObjectSpawn="0">\n']
    a = out.append
    a(level_placement(r, ind + "  "))
    n = r.randint(3, 6)
    a(f'{ind}  <AgeMap Count="{n}">\n')
    for k in range(n):
        a(f'{ind}    <AgeMapElement PercentLifeElapsed="{k / (n - 1):.6f}" XScale="{r.uniform(0, 4):.6f}" '
          f'YScale="{r.uniform(0, 4):.6f}" Color="{r.random():.6f} {r.random():.6f} {r.random():.6f}" '
          f'Alpha="{r.random():.6f}"/>\n')
    a(f'{ind}  </AgeMap>\n')
    vertices = r.randint(40, 170)
    triangles = vertices * 2 - 4
    a(f'{ind}  <SpawnVolume SpawnWithinVolume="1" InvertSpawnVolumeNormals="0">\n')
    a(f'{ind}    <Data Semantic="POSITION" Type="FLOAT3" ElementCount="{vertices}">{vec(r, 3 * vertices)}</Data>\n')
    idx = " ".join(str(r.randrange(vertices)) for _ in range(3 * triangles))
    a(f'{ind}    <Data Semantic="Indices" IndexType="Index16" IndexCount="{3 * triangles}" '
      f'PrimitiveType="TRIANGLES">{idx}</Data>\n')
    a(f'{ind}  </SpawnVolume>\n')
    a(f'{ind}  <EmitterAttachments>\n'
      f'{ind}    <EmitterAttachment Type="Node" Name="{attached_to}"/>\n'
      f'{ind}    <EmitterAttachment Type="AllShapes" Name=""/>\n'
      f'{ind}  </EmitterAttachments>\n')
    a(f'{ind}  <Export TagName="Birthrate" ExportName="{name}_rate" ControllerType="Float32"/>\n')
    a(f'{ind}  <Export TagName="Life" ExportName="{name}_life" ControllerType="Float32"/>\n')
    a(f'{ind}</NodeEmitter>\n')
    return "".join(out)


def level_unit(r, i):
    """Two mesh hierarchy nodes (the second inside the first, with a point light) and what sits
    beside them in a level."""
    ind = "  "
    out = []
    a = out.append
    lname = node_name(r, "light", i)
    light = (f'{ind}  <NodePointLight Name="{lname}" Color="{r.random():.6f} {r.random():.6f} {r.random():.6f}" '
             f'Radius="{r.uniform(1, 30):.6f}" IntensityVariation="0.100000" IntensityPeriod="2.000000" '
             f'IntensityPeriodDelta="0.500000" IsStatic="{r.randint(0, 1)}">\n'
             f'{ind}    <Translation>{vec(r, 3)} 1.000000</Translation>\n'
             f'{ind}    <Export TagName="Color" ExportName="{lname}_color" ControllerType="Color4"/>\n'
             f'{ind}    <Export TagName="Radius" ExportName="{lname}_radius" ControllerType="Float32"/>\n'
             f'{ind}  </NodePointLight>\n')
    outer_name, inner_name = node_name(r, "mesh", 2 * i), node_name(r, "mesh", 2 * i + 1)
    inner = mesh_node(r, 2 * i + 1, inner_name, ind + "  ") + light
    a(mesh_node(r, 2 * i, outer_name, ind, inner))
    a(level_emitter(r, i, inner_name, ind))
    a(f'{ind}<NodeLightHierarchy Name="{node_name(r, "lighthier", i)}" Color="{r.random():.6f} {r.random():.6f} {r.random():.6f}" '
      f'Radius="{r.uniform(1, 30):.6f}"/>\n')
    a(f'{ind}<NodeAmbientLight Name="{node_name(r, "ambient", i)}" Color="0.100000 0.100000 0.150000"/>\n')
    a(f'{ind}<NodeTerrain Name="{node_name(r, "terrain", i)}" ID="t{i}" MaterialObject="{r.choice(MATERIALS)}" '
      f'MaterialLibrary="terrain.mat">\n{ind}  <Translation>{vec(r, 3)} 1.000000</Translation>\n'
      f'{ind}  <Attribute AttributeName="Layer" SourceName="Ground"/>\n{ind}</NodeTerrain>\n')
    a(f'{ind}<NodeCrustHierarchy Name="{node_name(r, "crust", i)}" HookID="{r.randrange(300)}"/>\n')
    a(f'{ind}<NodeUsePoint Name="{node_name(r, "usepoint", i)}">\n'
      f'{ind}  <Translation>{vec(r, 3)} 1.000000</Translation>\n'
      f'{ind}  <Rotation>{vec(r, 4)}</Rotation>\n{ind}</NodeUsePoint>\n')
    a(f'{ind}<NodeSnaptoPoint Name="{node_name(r, "snappoint", i)}"/>\n')
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("megabytes", type=float)
    ap.add_argument("file")
    ap.add_argument("--seed", type=int, default=12345)
    ap.add_argument("--shape", choices=("level", "groups"), default="level")
    ap.add_argument("--stats", action="store_true", help="print the counts of what was written")
    a = ap.parse_args()
    r = random.Random(a.seed)
    limit = int(a.megabytes * 1e6)
    unit = level_unit if a.shape == "level" else group
    elements = attributes = meshes = 0
    with open(a.file, "w", encoding="ascii", newline="\n") as out:
        if a.shape == "level":
            head = ('<?xml version="1.0" encoding="utf-8"?>\n'
                    '<ModelHierarchy Name="level" ModelDataName="level_data" FXActorName="level_fx">\n'
                    '  <Translation>0.000000 0.000000 0.000000 1.000000</Translation>\n'
                    '  <BoundingBox>-520.000000 -520.000000 -520.000000 1.000000 '
                    '520.000000 520.000000 520.000000 1.000000</BoundingBox>\n'
                    '  <Attribute AttributeName="Category" SourceName="Level"/>\n')
        else:
            head = '<?xml version="1.0" encoding="utf-8"?>\n<ModelHierarchy Name="bench" ModelDataName="bench_data">\n'
        tail = "</ModelHierarchy>\n"
        out.write(head)
        written = len(head) + len(tail)
        i = 0
        while True:
            g = unit(r, i)
            if written + len(g) > limit and i > 0:
                break
            out.write(g)
            written += len(g)
            if a.stats:
                elements += g.count("<") - g.count("</")
                attributes += g.count('="')
                meshes += g.count("<MeshHierarchy ")
            i += 1
        out.write(tail)
    if a.stats:
        elements += head.count("<") - head.count("</") - 1  # the declaration is no element
        attributes += head.count('="') - 2  # nor are its pseudo-attributes
        print("%d bytes, %d elements, %d attributes, %d MeshHierarchy nodes" % (written, elements, attributes, meshes))


if __name__ == "__main__":
    main()
